// The DYN window without a radio: its lists and defaults, the slot diagram and the
// estimates as the user changes the values, the diagram's reset when the tab is shown,
// and the diagram and estimates after the saved values are restored at start.
#include "appfixture.h"
#include "dynrig.h"

#include <QLabel>
#include <QRadioButton>

using namespace DynTest;

namespace {

// The colour comes back invalid when the label does not fill its background: its palette may then
// hold white or grey without the slot being painted, so it must not count as a drawn slot.
QColor Background(ConsoleRig& rig, const char* view)
{
    auto* label = Find<QLabel>(rig, view);
    return label->autoFillBackground() ? label->palette().color(QPalette::Window) : QColor();
}

// "W" for a white slot, "-" for a grey one, in the order of the views named.
QString Slots(ConsoleRig& rig, std::initializer_list<const char*> views)
{
    QString out;
    for (const char* v : views) {
        const QColor c = Background(rig, v);
        // Only the two exact colours count. Any other one, and the invalid one from Background,
        // gives "?", so a failed comparison shows which slot is wrong instead of taking it for a
        // grey one.
        out += c == QColor(255, 255, 255) ? u'W' : c == QColor(224, 224, 224) ? u'-' : u'?';
    }
    return out;
}

QString OutSlots(ConsoleRig& rig)
{
    return Slots(rig, {"lblBo1", "lblBo2", "lblBo3", "lblBo4"});
}

QString InSlots(ConsoleRig& rig)
{
    return Slots(rig, {"lblBi1", "lblBi2", "lblBi3", "lblBi4"});
}

// The expected lists rely on this order: mesh time, sleep time, whole period, power text. Mesh and
// sleep add up to the period, as in 100 ms + 900 ms = 1000 ms.
QStringList Estimates(ConsoleRig& rig)
{
    QStringList out;
    for (const char* name : {"lblMeshTime", "lblSleepTime", "lblDynTime", "powerEstimationLabel"})
        out << Find<QLabel>(rig, name)->text();
    return out;
}

QStringList Entries(QComboBox* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

} // namespace

// Each test builds its own ConsoleRig instead of sharing one in a member, changes the controls by
// name and reads the result back from the labels, so what is checked is what the window shows.
class TestDynParameters : public QObject {
    Q_OBJECT

private slots:
    void listsAndDefaults()
    {
        ConsoleRig rig;
        ShowDyn(rig);
        QCOMPARE(Entries(Find<QComboBox>(rig, "phaseOutDropList")), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(Find<QComboBox>(rig, "numHopDropList")->count(), 31);
        QCOMPARE(Entries(Find<QComboBox>(rig, "dutyCycleDivDropList")),
                 (QStringList{"100%", "50%", "20%", "10%", "5%", "2.5%", "1.25%"}));
        QCOMPARE(Entries(Find<QComboBox>(rig, "speedEepromSave")),
                 (QStringList{"Rapid", "1s", "5s", "10s", "30s", "100s"}));
        const DynBlock shown = Panel(rig).Selected();
        // In order: phase out 1, phase in 1, 5 hops, a fourth byte of 01, redux 00 for disabled,
        // and the divider 0a, which is 10 and shows in the list as "10%".
        QCOMPARE(shown.Bytes(), QByteArray::fromHex("01010501000a"));
        QCOMPARE(Find<QComboBox>(rig, "speedEepromSave")->currentText(), QStringLiteral("Rapid"));
        QVERIFY(Find<QRadioButton>(rig, "reduxDisabledOption")->isChecked());
        QCOMPARE(Estimates(rig), (QStringList{"100 ms", "900 ms", "1000 ms", "High power consumption"}));
        QCOMPARE(OutSlots(rig), QStringLiteral("W---"));
        QCOMPARE(InSlots(rig), QStringLiteral("W---"));
        // The random access slot is grey because redux is disabled; the sleep slot is white
        // because the default divider of 10 leaves time to sleep.
        QCOMPARE(Slots(rig, {"lblRandomAccess", "lblSleep"}), QStringLiteral("-W"));
        QCOMPARE(Panel(rig).Light(), QStringLiteral("WhiteLed"));
        AppFixture::Screenshot(&rig.Window(), QStringLiteral("dyn-defaults"));
    }

    // The expected times all fit one rule: mesh = 10 ms x (out + in) x hops, plus 10 ms with redux
    // enabled; period = mesh x divider, where "10%" is divider 10; sleep = period - mesh. The
    // power text goes by the divider: high up to 20, medium at 40, low at 80.
    void estimatesFollowTheChoices_data()
    {
        QTest::addColumn<int>("out");
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("hops");
        QTest::addColumn<QString>("redux");
        QTest::addColumn<QString>("duty");
        QTest::addColumn<QStringList>("estimates");
        QTest::newRow("defaults") << 1 << 1 << 5 << "Disabled" << "10%"
                                  << QStringList{"100 ms", "900 ms", "1000 ms", "High power consumption"};
        // Each list at its largest value: 10 x 8 x 31 + 10 = 2490 ms, times 80 is 199200 ms.
        QTest::newRow("longest cycle") << 4 << 4 << 31 << "Enabled" << "1.25%"
                                       << QStringList{"2490 ms", "196710 ms", "199200 ms", "Low power consumption"};
        QTest::newRow("divider 40") << 1 << 1 << 5 << "Disabled" << "2.5%"
                                    << QStringList{"100 ms", "3900 ms", "4000 ms", "Medium power consumption"};
        QTest::newRow("divider 20 still high") << 2 << 3 << 1 << "Enabled" << "5%"
                                               << QStringList{"60 ms", "1140 ms", "1200 ms", "High power consumption"};
        // Divider 1 makes the period equal to the mesh time, 10 x 4 x 2 = 80 ms, so the sleep time
        // has to show as 0 ms.
        QTest::newRow("no sleep") << 3 << 1 << 2 << "Disabled" << "100%"
                                  << QStringList{"80 ms", "0 ms", "80 ms", "High power consumption"};
    }
    void estimatesFollowTheChoices()
    {
        QFETCH(int, out);
        QFETCH(int, in);
        QFETCH(int, hops);
        QFETCH(QString, redux);
        QFETCH(QString, duty);
        QFETCH(QStringList, estimates);
        ConsoleRig rig;
        ShowDyn(rig);
        // From another choice first, so that every value is chosen as a change.
        ChooseBlock(rig, 2, 2, 9, "Enabled", "50%");
        ChooseBlock(rig, out, in, hops, qPrintable(redux), qPrintable(duty));
        QCOMPARE(Estimates(rig), estimates);
    }

    void slotDiagramFollowsTheChoices()
    {
        ConsoleRig rig;
        ShowDyn(rig);
        Choose(rig, "phaseOutDropList", QStringLiteral("2"));
        QCOMPARE(OutSlots(rig), QStringLiteral("WW--"));
        QCOMPARE(InSlots(rig), QStringLiteral("W---"));
        Choose(rig, "phaseInDropList", QStringLiteral("4"));
        QCOMPARE(InSlots(rig), QStringLiteral("WWWW"));
        // Going down from 4 to 3 checks that a slot already white is turned grey again, which a
        // drawing that only adds white slots would miss.
        Choose(rig, "phaseInDropList", QStringLiteral("3"));
        QCOMPARE(InSlots(rig), QStringLiteral("WWW-"));
        // Redux lights the random access slot and adds its 10 ms to the cycle: 10 x (2 + 3) x 5 +
        // 10 = 260 ms.
        Click(rig, "reduxEnabledOption");
        QCOMPARE(Slots(rig, {"lblRandomAccess"}), QStringLiteral("W"));
        QCOMPARE(Find<QLabel>(rig, "lblMeshTime")->text(), QStringLiteral("260 ms"));
        Click(rig, "reduxDisabledOption");
        QCOMPARE(Slots(rig, {"lblRandomAccess"}), QStringLiteral("-"));
        QCOMPARE(OutSlots(rig), QStringLiteral("WW--"));
        AppFixture::Screenshot(&rig.Window(), QStringLiteral("dyn-slots"));
    }

    void showingTheTabResetsTheDiagramTexts()
    {
        ConsoleRig rig;
        ShowDyn(rig);
        // The texts are spoilt by hand, so that the second ShowDyn below has something to put
        // right; without this the check would pass on the texts the window started with.
        for (const char* view : {"lblBo1", "lblBo2", "lblBo3", "lblBo4", "lblBi1", "lblBi2", "lblBi3", "lblBi4", "lblSleep"})
            Find<QLabel>(rig, view)->setText(QStringLiteral("x"));
        ShowDyn(rig);
        QStringList texts;
        for (const char* view : {"lblBo1", "lblBo4", "lblBi2", "lblBi3", "lblSleep"})
            texts << AppFixture::ShownText(Find<QLabel>(rig, view));
        QCOMPARE(texts, (QStringList{"1", "4", "2", "3", "SLEEP "}));
        QCOMPARE(Panel(rig).Light(), QStringLiteral("WhiteLed"));
    }

    void restoredValuesRedrawTheDiagram()
    {
        {
            ConsoleRig rig;
            ShowDyn(rig);
            ChooseBlock(rig, 3, 2, 10, "Enabled", "2.5%");
            Choose(rig, "speedEepromSave", QStringLiteral("30s"));
            // The values are stored while this window still exists; the block then ends, so the
            // first rig is gone before the second one reads them back.
            QVERIFY(rig.Window().StoreControlValues());
        }
        // The values come back with their handlers blocked; the window still draws them.
        ConsoleRig rig(ConsoleTest::TwoRadios(), false);
        // 10 hops come back as 0a and "2.5%" as divider 40, which is 28 in hexadecimal. The save
        // delay is not part of the block and is checked apart.
        QCOMPARE(Panel(rig).Selected().Bytes(), QByteArray::fromHex("0302 0a 01 01 28"));
        QCOMPARE(Find<QComboBox>(rig, "speedEepromSave")->currentText(), QStringLiteral("30s"));
        QCOMPARE(OutSlots(rig), QStringLiteral("WWW-"));
        QCOMPARE(InSlots(rig), QStringLiteral("WW--"));
        QCOMPARE(Slots(rig, {"lblRandomAccess"}), QStringLiteral("W"));
        // 10 x (3 + 2) x 10 + 10 = 510 ms; times 40 is 20400 ms, of which 19890 ms are sleep.
        // Estimates still at their defaults would read 100, 900 and 1000 ms.
        QCOMPARE(Estimates(rig), (QStringList{"510 ms", "19890 ms", "20400 ms", "Medium power consumption"}));
    }
};

QTEST_MAIN(TestDynParameters)
#include "test_dynparameters.moc"
