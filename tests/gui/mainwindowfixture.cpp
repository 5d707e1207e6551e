/*
 * Plays the user's part for the window tests: a command queues the answer its dialog is to give,
 * then clicks the button that opens the dialog. The answer has to be queued before the click,
 * since the fake platform takes it from its queue at once and treats an empty queue as a cancelled
 * dialog. The sizes are read back from the label texts.
 */
#include "mainwindowfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// The number of bytes a label shows as "… (123 B)" or "123 B"; 0 when it shows none.
qint64 BytesShown(const QLabel* label)
{
    // Group 1 takes a bare "30 B", group 2 the exact count in brackets, so a label ending in
    // "(100000 B)" gives 100000.
    static const QRegularExpression bytes(QStringLiteral("^(\\d+) B$|\\((\\d+) B\\)$"));
    const QRegularExpressionMatch match = bytes.match(label->text());
    if (!match.hasMatch()) return 0;
    return (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1)).toLongLong();
}

}  // namespace

MainWindowFixture::MainWindowFixture(fragmetto::CopyOptions copyOptions, const std::vector<std::string>& arguments)
    : form(platform, arguments, RunHooks{copyOptions, gate.Hook()})
{
    if (!dir.isValid()) qFatal("no temporary folder: %s", qPrintable(dir.errorString()));
    SetExceptionPlatform(&platform);
    form.show();
}

MainWindowFixture::~MainWindowFixture()
{
    // The gate outlives the form, being declared before it, so its own destructor would open it
    // only after the form's had run.
    gate.Open();
    SetExceptionPlatform(nullptr);
}

QString MainWindowFixture::Path(const QString& name) const
{
    return dir.path() + u'/' + name;
}

QString MainWindowFixture::Write(const QString& name, const QByteArray& bytes) const
{
    return guitest::WriteFile(Path(name), bytes);
}

void MainWindowFixture::ChooseSource(const QString& path)
{
    platform.openAnswers.push_back({path});
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
}

void MainWindowFixture::PlanCount(int count)
{
    // Selected first, so that the typed digits replace the old count.
    form.Edit4->selectAll();
    QTest::keyClicks(form.Edit4, QString::number(count));
    QTest::keyClick(form.Edit4, Qt::Key_Return);
}

void MainWindowFixture::ChooseFolder(const QString& folder)
{
    platform.directoryAnswers.push_back(folder);
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
}

void MainWindowFixture::AddFiles(const QStringList& paths)
{
    platform.openAnswers.push_back(paths);
    QTest::mouseClick(form.BitBtn9, Qt::LeftButton);
}

void MainWindowFixture::ChooseOutput(const QString& path)
{
    platform.saveAnswers.push_back(path);
    QTest::mouseClick(form.BitBtn5, Qt::LeftButton);
}

bool MainWindowFixture::WaitForIdle(int timeoutMs) const
{
    return guitest::WaitForIdle(form, timeoutMs);
}

qint64 MainWindowFixture::FileSizeShown() const
{
    return BytesShown(form.Label2);
}

qint64 MainWindowFixture::PartSizeShown() const
{
    return BytesShown(form.Label6);
}
