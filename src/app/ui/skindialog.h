#pragma once
// "更换外观": lists the skins; choosing one applies it to every window at once and remembers it.
#include <QDialog>

class ConfigStore;
class QListWidget;

class SkinDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SkinDialog(ConfigStore &config, QWidget *parent = nullptr);

    // Applies the skin to the whole application; false (and the current skin kept) on failure.
    static bool apply(const QString &id);
    // The remembered skin, at program start.
    static void applySaved(const ConfigStore &config);

    QListWidget *list() const { return m_list; }
    void accept() override;

private:
    ConfigStore &m_config;
    QListWidget *m_list;
};
