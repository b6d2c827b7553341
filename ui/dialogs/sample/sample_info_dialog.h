// The two hints after a preview: labels were guessed from the column names, or none
// could be found. Each has an intro line, two sections with a help button, and OK.
#pragma once

#include <QDialog>

class CAppState;
class MessageBoxPort;

class SampleInfoDialog : public QDialog {
    Q_OBJECT

  public:
    enum class Kind { LabelsGuessed, NoLabels };
    // `boxes` says when a help page cannot be opened.
    SampleInfoDialog(Kind kind, CAppState& state, MessageBoxPort& boxes, QWidget* parent = nullptr);
};
