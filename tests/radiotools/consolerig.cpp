#include "consolerig.h"

#include "appfixture.h"
#include "app/radiodatabase.h"
#include "app/radiolist.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace ConsoleTest {

RadioRecord Radio(int id, const QString& mac, const char* state, const char* location)
{
    return {.id = id, .name = QStringLiteral("r%1").arg(id), .mac = mac, .state = state, .script = {}, .location = location};
}

QList<RadioRecord> TwoRadios()
{
    return {Radio(1, "0.0.0.1", "GATEWAY", "LOCAL"), Radio(2, "10.1.2.3", "NODE", "REMOTE")};
}

radiosim::Bytes SimBytes(const char* hex)
{
    return QByteArray::fromHex(hex).toStdString();
}

QByteArrayList Hex(const std::vector<radiosim::Bytes>& frames)
{
    QByteArrayList out;
    for (const auto& f : frames)
        out << QByteArray::fromStdString(f).toHex();
    return out;
}

void Choose(QComboBox* list, int index)
{
    if (index < 0 || index >= list->count())
        qFatal("no entry %d in %s", index, qPrintable(list->objectName()));
    // In the list's popup, with the arrow keys and Return: no entry on the way is chosen.
    list->showPopup();
    QAbstractItemView* view = list->view();
    const int from = std::max(0, view->currentIndex().row());
    for (int i = from; i < index; ++i)
        QTest::keyClick(view, Qt::Key_Down);
    for (int i = from; i > index; --i)
        QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);
    if (list->currentIndex() != index || view->isVisible())
        qFatal("could not choose entry %d in %s", index, qPrintable(list->objectName()));
}

void Click(QAbstractButton* button)
{
    // Near the left edge: a check box only takes clicks on its box and its text.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

void Choose(QComboBox* list, const QString& text)
{
    Choose(list, list->findText(text));
}

} // namespace ConsoleTest

ConsoleRig::ConsoleRig(const QList<RadioRecord>& radios, bool clean)
{
    if (clean) {
        AppFixture::CleanHome();
        if (!radios.isEmpty())
            AppFixture::MakeDatabase(RadioDatabase::WorkingFile(), radios);
    }
    qputenv("KORVANET_RADIOSIM_DIR", simDir.path().toLocal8Bit());
    window = std::make_unique<KorvanetGUI>();
    window->StartUp();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qFatal("the main window did not show");
}

ConsoleRig::~ConsoleRig()
{
    window.reset();
    sim.reset();
}

void ConsoleRig::ShowConsole()
{
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("terminalButton")), Qt::LeftButton);
}

void ConsoleRig::Select(const QString& mac)
{
    RadioList* list = window->Context().radioList;
    const int row = list->FindMac(mac);
    if (row < 0)
        qFatal("no radio %s", qPrintable(mac));
    list->SetCursorRow(row);
}

void ConsoleRig::ChooseFrameType(int position)
{
    ConsoleTest::Choose(Find<QComboBox>("conFrameTypeDropList"), position);
}

void ConsoleRig::ChooseMode(const QString& mode)
{
    ConsoleTest::Choose(Find<QComboBox>("modeTypeDropList"), mode);
}

QString ConsoleRig::Frame() const
{
    return Find<QLineEdit>("conResultingFrameEditString")->text();
}

QString ConsoleRig::Status()
{
    return window->Context().statusBar->text();
}

void ConsoleRig::Click(const char* name)
{
    ConsoleTest::Click(Find<QAbstractButton>(name));
}

radiosim::RadioSim& ConsoleRig::StartSim(radiosim::RadioSim::Options options)
{
    if (options.linkPath.empty())
        options.linkPath = simDir.filePath(QStringLiteral("radio")).toStdString();
    sim = std::make_unique<radiosim::RadioSim>(std::move(options));
    std::string error;
    if (!sim->Start(&error))
        qFatal("simulated radio: %s", error.c_str());
    return *sim;
}

bool ConsoleRig::Connect(const char* mode, int timeoutMs)
{
    window->Context().linkMode = QLatin1String(mode);
    window->ApplySerialSettings(QString::fromStdString(sim->LinkPath()), 115200, timeoutMs, true);
    auto* button = window->findChild<QPushButton*>(QStringLiteral("connectBtn"));
    if (!QTest::qWaitFor([&] { return button->text() == QLatin1String("DISCONNECT"); }, 3000))
        return false;
    if (QLatin1String(mode) == QLatin1String("API"))
        return QTest::qWaitFor([&] { return Status() == QLatin1String("Protocol is now in API mode."); }, 3000);
    return true;
}
