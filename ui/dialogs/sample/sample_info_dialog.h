// The two hints after a preview: labels were guessed from the column names, or none
// could be found. Each has an intro line, two sections with a help button, and OK.
#pragma once

#include <QDialog>

class CAppState;

class SampleInfoDialog : public QDialog {
    Q_OBJECT

  public:
    enum class Kind { LabelsGuessed, NoLabels };
    SampleInfoDialog(Kind kind, const CAppState& state, QWidget* parent = nullptr);
};
