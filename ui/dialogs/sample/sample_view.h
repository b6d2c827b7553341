// The field editor's browser: pages written whole, links reported and never followed,
// and nothing loaded but the program's own pictures.
#pragma once

#include <QTextBrowser>

class SampleView : public QTextBrowser {
    Q_OBJECT

  public:
    // `resFolder`: the program's res/ folder, the one place pictures come from.
    SampleView(const QString& resFolder, QWidget* parent = nullptr);

    void WritePage(const std::u16string& html);

  signals:
    void linkClicked(const QString& address);

  protected:
    QVariant loadResource(int type, const QUrl& url) override;

  private:
    QString resFolder_;
};
