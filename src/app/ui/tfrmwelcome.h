#pragma once
// The splash shown while the login runs.
#include <QWidget>

class TfrmWelcome : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmWelcome(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
};
