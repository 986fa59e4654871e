#pragma once
#include <QDialog>
#include <QString>

class QTextBrowser;
class QWidget;

// The program's help: an HTML document of its own, one section per topic number.
class HelpViewer : public QDialog {
    Q_OBJECT
public:
    explicit HelpViewer(const QString& file, QWidget* parent = nullptr);
    QTextBrowser* browser;
    void showTopic(int topic);   // 0: the start of the document
    int topic() const { return m_topic; }

    // The help file "Zentrova.hlp": in the working folder, beside the program, or where it is installed.
    static QString findHelpFile();
    // Opens the viewer at a topic; nothing happens when there is no help file.
    static HelpViewer* open(QWidget* parent, int topic);
    static HelpViewer* current();

    static constexpr const char* TopicProperty = "helpTopic";
    // The topic of a widget or menu item for F1: its own, or its nearest parent's.
    static int topicOf(const QObject* object);

private:
    int m_topic = 0;
};
