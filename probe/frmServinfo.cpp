/*
 * Builds the fixed-size modal window that shows a ready-made status text, read-only, with one
 * button to close it.
 */
#include "widgets/UiFonts.h"
#include "frmServinfo.h"
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmServinfo::frmServinfo(const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmServinfo"));
    setFont(UiFonts::ui());
    setWindowTitle(QStringLiteral("Server Info"));
    setModal(true);
    // The dialog is the parent and deletes its widgets.
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    // Each setting stays on one line however long it is; the horizontal bar reaches the rest.
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setFont(UiFonts::fixed(8));
    Text1->setPlainText(text);   // outside text: never markup
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    // accept() ends the exec() that showForSelection() waits in.
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text1);
    layout->addWidget(Command1, 0, Qt::AlignHCenter);
    setFixedSize(420, 320);   // a fixed tool window
}
