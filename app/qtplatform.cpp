/*
 * Answers the program's requests with modal Qt dialogs, desktop services and the core library. No
 * call leaves state behind in the object, so calls may come in any order once the application
 * object exists. A dialog blocks its caller in a nested event loop until the user has finished; a
 * cancelled file or folder dialog comes back as an empty list or nullopt. Links and notifications
 * are handed over with no result reported.
 */
#include "qtplatform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <fragmetto/association.h>
#include <fragmetto/file.h>
#include <fragmetto/version.h>

#include "nativepath.h"

// The file dialogs' one filter. Every name matches: "*" is what "*.*" means on the system the
// program comes from.
QString QtPlatform::AllFiles()
{
    // Qt takes the pattern from the parentheses, so a translation has to keep "(*)".
    return tr("Wszystkie pliki (*)");
}

void QtPlatform::MessageBox(QWidget* owner, const QString& text, const QString& caption, Icon icon)
{
    const QMessageBox::Icon shown = icon == Icon::Information ? QMessageBox::Information
                                    : icon == Icon::Warning   ? QMessageBox::Warning
                                                              : QMessageBox::Critical;
    QMessageBox box(shown, caption, text, QMessageBox::Ok, owner);
    // File names may look like markup: without this a name such as "<b>a</b>" could be shown as
    // bold text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

Platform::Answer QtPlatform::Ask(QWidget* owner, const QString& text, const QString& caption, Buttons buttons)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(tr("Tak"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(tr("Nie"), QMessageBox::NoRole);
    QPushButton* cancel =
        buttons == Buttons::YesNoCancel ? box.addButton(tr("Anuluj"), QMessageBox::RejectRole) : nullptr;
    // Enter pressed without thought answers No.
    box.setDefaultButton(no);
    // Escape and closing the window count as Cancel where that button exists, otherwise as No.
    box.setEscapeButton(cancel != nullptr ? cancel : no);
    box.exec();
    // With buttons added by hand the result of exec() is opaque, so the clicked button itself is
    // compared.
    if (box.clickedButton() == yes) return Answer::Yes;
    if (cancel != nullptr && box.clickedButton() == cancel) return Answer::Cancel;
    return Answer::No;
}

QStringList QtPlatform::OpenFiles(QWidget* owner)
{
    return QFileDialog::getOpenFileNames(owner, QString(), QString(), AllFiles());
}

std::optional<QString> QtPlatform::SaveFile(QWidget* owner, const QString& fileName)
{
    // The dialog returns the name of an existing file without asking, so the question about
    // overwriting is left to the caller.
    const QString chosen = QFileDialog::getSaveFileName(owner, QString(), fileName, AllFiles(), nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

std::optional<QString> QtPlatform::SelectDirectory(QWidget* owner, const QString& caption, const QString& folder)
{
    // Trailing slashes are cut for a uniform result: "/home/u/" becomes "/home/u", while the root
    // "/" stays, being one character long.
    QString chosen = QFileDialog::getExistingDirectory(owner, caption, folder, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return std::nullopt;
    while (chosen.size() > 1 && chosen.endsWith(u'/')) chosen.chop(1);
    return chosen;
}

void QtPlatform::OpenUrl(const QString& url)
{
    QDesktopServices::openUrl(QUrl(url));
}

std::optional<std::int64_t> QtPlatform::FreeSpace(const std::string& folder)
{
    // The namespace is needed: the bare name would call this method again, without end.
    return fragmetto::FreeSpace(folder);
}

void QtPlatform::Notify(const QString& title, const QString& text)
{
    // org.freedesktop.Notifications.Notify, sent without waiting for an answer: a session
    // without the service simply shows nothing. Without a session bus nothing is tried (Qt would
    // otherwise start looking for one).
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The icon by the application's id, and the desktop entry as the hint servers group by.
    const QString id =
        QString::fromUtf8(fragmetto::kApplicationId.data(), static_cast<qsizetype>(fragmetto::kApplicationId.size()));
    // The order and types follow the service's signature: program, id to replace (0 for a new
    // notification, and unsigned, hence 0u), icon, title, text, actions, hints, and a timeout of
    // -1 for the server's own.
    call << QStringLiteral("Fragmetto") << 0u << id << title << text << QStringList()
         << QVariantMap{{QStringLiteral("desktop-entry"), id}} << -1;
    bus.send(call);
}

void QtPlatform::WriteAssociation(const QString& programPath)
{
    QFile icon(QStringLiteral(":/pictures/fragmetto.svg"));
    icon.open(QIODevice::ReadOnly);
    fragmetto::WriteAssociation(NativePath(programPath), icon.readAll().toStdString(),
                                fragmetto::UserAssociationFolders());
}
