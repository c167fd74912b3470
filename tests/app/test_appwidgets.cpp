// The reusable controls, the eliding label, the rich texts of the status boxes, the program's images and
// the saved control values.
#include "app/controlvalues.h"
#include "app/widgets/appimagenames.h"
#include "app/widgets/appimages.h"
#include "app/widgets/elidedlabel.h"
#include "app/widgets/layoutswitcherctrl.h"
#include "app/widgets/ledctrl.h"
#include "app/widgets/paintedbutton.h"
#include "app/widgets/richtext.h"
#include "appfixture.h"
#include "comm/appfolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>

namespace {

// Renders the widget together with its children, then converts the result to an image, because the
// tests read single pixels and QPixmap gives no access to them.
QImage Picture(QWidget* w)
{
    return w->grab().toImage();
}

// A new QPixmap holds undefined pixels until it is filled, so the fill makes the colour
// comparisons reliable.
QPixmap Solid(const QColor& colour, int size)
{
    QPixmap p(size, size);
    p.fill(colour);
    return p;
}

// A parent of a known colour, so that what a control leaves unpainted shows.
struct Backdrop {
    // Controls created with this widget as parent are deleted along with it, which is why the
    // tests allocate them with new and do not delete them.
    QWidget parent;
    explicit Backdrop(const QColor& colour)
    {
        // The same 60 by 40 as the geometry given to the controls at (0, 0), so a pixel position
        // in the picture of the parent is also the position within the control.
        parent.resize(60, 40);
        QPalette p = parent.palette();
        p.setColor(QPalette::Window, colour);
        parent.setPalette(p);
        parent.setAutoFillBackground(true);
    }
};

} // namespace

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows for the one
// it is named after. The class holds no fields, so each test builds its own widgets.
class TestAppWidgets : public QObject {
    Q_OBJECT

private slots:
    void switcherShowsOneChildAtATime()
    {
        LayoutSwitcherCtrl switcher;
        switcher.resize(200, 100);
        QWidget* children[5];
        for (int i = 0; i < 5; ++i) {
            children[i] = new QWidget;
            switcher.Add(children[i], QStringLiteral("panel%1").arg(i));
            // The switcher is not shown yet, so isVisible() would be false for the child in any
            // case; isHidden() asks about the child's own state.
            QVERIFY(children[i]->isHidden());
        }
        // After five calls of Add and none of Set, the name is that of the child added last.
        QCOMPARE(switcher.name, QString("panel4"));
        switcher.show();
        // Returns the indexes of the visible children, so one comparison checks both that the
        // chosen child shows and that the others do not. A child counts as visible only while its
        // parent is shown, hence the show() before it.
        const auto visible = [&] {
            QList<int> shown;
            for (int i = 0; i < 5; ++i)
                if (children[i]->isVisible())
                    shown << i;
            return shown;
        };
        switcher.Set(4);
        QCOMPARE(visible(), QList<int>{4});
        QCOMPARE(children[4]->geometry(), switcher.rect());
        // Set takes the child itself as well as its index; children[1] must end up as current 1.
        switcher.Set(children[1]);
        QCOMPARE(switcher.current, 1);
        QCOMPARE(visible(), QList<int>{1});
        // An index with no child, here 7 where 0 to 4 exist, is kept in current and leaves no
        // child visible.
        switcher.Set(7);
        QCOMPARE(switcher.current, 7);
        QCOMPARE(visible(), QList<int>{});
        // A child added later leaves the others as they are and comes hidden.
        switcher.Set(0);
        auto* late = new QWidget;
        switcher.Add(late, QStringLiteral("late"));
        QCOMPARE(visible(), QList<int>{0});
        QVERIFY(late->isHidden());
        switcher.resize(300, 150);
        // The late child is still hidden here, so this checks that a resize reaches the hidden
        // children too and not just the one on show.
        QCOMPARE(late->geometry(), switcher.rect());
        QCOMPARE(children[0]->geometry(), switcher.rect());
    }

    void paintedButtonDrawsCentredAndClicks()
    {
        Backdrop back(Qt::red);
        auto* button = new PaintedButton(&back.parent);
        button->setGeometry(0, 0, 60, 40);
        int clicks = 0;
        button->click = [&] { ++clicks; };
        back.parent.show();
        // Nothing to draw: the parent shows through, and the button still clicks.
        QImage empty = Picture(&back.parent);
        // The centre and a point near the corner are both sampled, so neither a background nor a
        // frame can go unnoticed.
        QCOMPARE(empty.pixelColor(30, 20), QColor(Qt::red));
        QCOMPARE(empty.pixelColor(1, 1), QColor(Qt::red));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        // Only the left button counts as a click, so the counter stays at 1.
        QTest::mouseClick(button, Qt::RightButton);
        QCOMPARE(clicks, 1);

        button->SetImage(Solid(Qt::blue, 10), QStringLiteral("NODE"));
        QCOMPARE(button->GetTag(), QString("NODE"));
        QImage drawn = Picture(&back.parent);
        QCOMPARE(drawn.pixelColor(25, 15), QColor(Qt::blue));   // (60-10)/2, (40-10)/2
        // The 10 pixel picture covers x 25 to 34 and y 15 to 24. This is its last pixel inside,
        // and the two checks below lie one column outside on either side.
        QCOMPARE(drawn.pixelColor(34, 24), QColor(Qt::blue));
        QCOMPARE(drawn.pixelColor(24, 15), QColor(Qt::red));
        QCOMPARE(drawn.pixelColor(35, 24), QColor(Qt::red));

        // The caption goes over the picture, in its ink.
        button->ink = Qt::green;
        button->SetLabel(QStringLiteral("MMMM"));
        const QImage captioned = Picture(&back.parent);
        // Counts the pixels in the middle 20 by 20 that are mostly green. Red backdrop and blue
        // picture both have green 0, so only the caption can add to the sum; the low limit of 5
        // keeps the test independent of the font.
        int ink = 0;
        for (int x = 20; x < 40; ++x)
            for (int y = 10; y < 30; ++y)
                ink += captioned.pixelColor(x, y).green() > 128 && captioned.pixelColor(x, y).red() < 128;
        QVERIFY(ink > 5);
        button->SetValue(7);
        QCOMPARE(button->GetValue(), 7);
    }

    void ledFillsOnlyWhenAsked()
    {
        Backdrop back(Qt::red);
        auto* led = new LedCtrl(&back.parent);
        led->setGeometry(0, 0, 60, 40);
        back.parent.show();
        QCOMPARE(Picture(&back.parent).pixelColor(2, 2), QColor(Qt::white));   // filled white at start
        led->SetColor(Qt::yellow);
        led->SetImage(Solid(Qt::blue, 4));
        QImage yellow = Picture(&back.parent);
        QCOMPARE(yellow.pixelColor(2, 2), QColor(Qt::yellow));
        // The 4 pixel picture starts at (60-4)/2 = 28 and (40-4)/2 = 18, so (29, 19) lies inside
        // it and (2, 2) shows the fill alone.
        QCOMPARE(yellow.pixelColor(29, 19), QColor(Qt::blue));
        // Turning the fill off removes the colour but not the picture: the parent's red appears at
        // the corner while the centre stays blue.
        led->SetFill(false);
        QImage bare = Picture(&back.parent);
        QCOMPARE(bare.pixelColor(2, 2), QColor(Qt::red));
        QCOMPARE(bare.pixelColor(29, 19), QColor(Qt::blue));
    }

    void elidedLabelCutsOnlyWhatDoesNotFit_data()
    {
        QTest::addColumn<QFrame::Shape>("frame");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("indent");
        QTest::addColumn<Qt::Alignment>("align");
        // An indent of -1 leaves the choice to QLabel, which uses none without a frame and takes
        // one from the font with a frame. This row and the next therefore need different widths
        // for the same text.
        QTest::newRow("bare") << QFrame::NoFrame << 0 << -1 << Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
        QTest::newRow("status bar frame") << QFrame::StyledPanel << 0 << -1 << Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
        QTest::newRow("box, margin, indent") << QFrame::Box << 3 << 5 << Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
        QTest::newRow("right aligned") << QFrame::Panel << 2 << 4 << Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter);
        // QLabel applies an indent at the edge the text is aligned to, so the 6 must not take
        // width from centred text.
        QTest::newRow("centred") << QFrame::Panel << 0 << 6 << Qt::Alignment(Qt::AlignCenter);
    }

    // Exactly as wide as a QLabel needs for the text, the text shows whole; a pixel less,
    // it is cut at its end and no wider than the label.
    void elidedLabelCutsOnlyWhatDoesNotFit()
    {
        QFETCH(QFrame::Shape, frame);
        QFETCH(int, margin);
        QFETCH(int, indent);
        QFETCH(Qt::Alignment, align);
        const QString text = QStringLiteral("Radio Pumping station 12 north bank selected.");
        // The yardstick: a stock QLabel given the same settings, whose size hint tells the width
        // the text really needs.
        QLabel plain(text);
        ElidedLabel label;
        // The cast gives both list entries one type. QLabel::setText is not virtual, so the
        // eliding label has to notice a text that was set through the base class.
        for (QLabel* l : {&plain, static_cast<QLabel*>(&label)}) {
            l->setFrameShape(frame);
            l->setFrameShadow(QFrame::Sunken);
            l->setMargin(margin);
            l->setIndent(indent);
            l->setAlignment(align);
            l->setText(text);   // through a QLabel pointer, as the panels set the status bar
        }
        // Read after the loop, since frame, margin, indent and text all enter into the size hint.
        const int needed = plain.sizeHint().width();
        label.resize(needed, plain.sizeHint().height());
        QCOMPARE(label.ShownText(), text);
        QVERIFY(!label.IsElided());
        label.resize(needed - 1, plain.sizeHint().height());
        QVERIFY(label.IsElided());
        QVERIFY(label.ShownText().endsWith(QChar(0x2026)));
        // Without its last character, the cut mark, the shown text must be an unchanged beginning
        // of the full text.
        QVERIFY(text.startsWith(label.ShownText().chopped(1)));
        // Cutting affects what is shown only; text() still returns the whole string.
        QCOMPARE(label.text(), text);
        // The minimum is the cut mark alone, whatever the text.
        QVERIFY(label.minimumSizeHint().width() < needed / 4);
        QCOMPARE(label.minimumSizeHint().height(), plain.minimumSizeHint().height());
    }

    // A long text in a window of a fixed width: the window's minimum stays, the button
    // beside the label stays inside, a path keeps its end, and resting the mouse on the
    // label shows the whole text, unless the owner gave the label a tool tip of its own.
    void elidedLabelNeverWidensItsWindow()
    {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        row->addWidget(new QLabel(QStringLiteral("Name :")));
        auto* label = new ElidedLabel;
        row->addWidget(label);
        auto* button = new QPushButton(QStringLiteral("Filter"));
        row->addWidget(button);
        label->setText(QStringLiteral("(Select a radio)"));
        window.resize(420, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // Qt normally shows tool tips only in an active window, so the checks at the end depend on
        // this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Taken while the short text is set, to be compared once the long path has replaced it.
        const QSize minimum = window.minimumSizeHint();

        const QString path = QStringLiteral("/home/operator/korvanet/projects/north-bank-pumping-station/build/meter.nbc");
        static_cast<QLabel*>(label)->setText(path);
        // A changed text asks for a new layout through a posted event. Delivering it now makes the
        // sizes below those of the new layout; otherwise the comparison could pass on stale
        // values.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(window.minimumSizeHint(), minimum);
        QCOMPARE(window.width(), 420);
        QVERIFY(window.rect().contains(QRect(button->mapTo(&window, QPoint(0, 0)), button->size())));
        QVERIFY(label->ShownText().endsWith(QChar(0x2026)));
        // By default the end is cut, which loses the file name of a path; cutting in the middle
        // keeps it.
        label->SetElideMode(Qt::ElideMiddle);
        QVERIFY(label->ShownText().endsWith(QStringLiteral("meter.nbc")));
        QVERIFY(label->ShownText().contains(QChar(0x2026)));

        QTest::mouseMove(label, label->rect().center());
        // The tip appears only after the mouse has rested for a while, so the text is polled for
        // up to 10 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), path, 10000);
        QVERIFY(QToolTip::isVisible());
        QToolTip::hideText();
        label->setToolTip(QStringLiteral("Project of the radio"));
        // Going by way of the button makes the pointer enter the label anew instead of moving to
        // the place where it already is.
        QTest::mouseMove(button, button->rect().center());
        QTest::mouseMove(label, label->rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QString("Project of the radio"), 10000);
    }

    void richTextToHtml_data()
    {
        QTest::addColumn<QString>("richText");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("centred");
        // The rows fix the notation: "=" goes with centred, "*" with bold, and the digit and the
        // space after it are not shown. The space before the closing bracket stays in the text.
        QTest::newRow("box") << "[=*2 DISCONNECTED ]" << "DISCONNECTED " << true << true;
        QTest::newRow("lines") << "[=*2 /dev/ttyUSB0&115200,10s ]" << "/dev/ttyUSB0\n115200,10s " << true << true;
        // Each "&" becomes a line break and swallows the space after it, so "local & & Double"
        // gives "local ", an empty line and "Double".
        QTest::newRow("hint") << "[=3 Please identify a radio as local & & Double click or Radio Menu bar ]"
                              << "Please identify a radio as local \n\nDouble click or Radio Menu bar " << false
                              << true;
        // HTML in the input must not take effect: the tag is shown as text and makes nothing bold,
        // and "&amp;" is a line break followed by "amp;".
        QTest::newRow("markup stays text") << "[= <b>a&amp;</b> ]" << "<b>a\namp;</b> " << false << true;
        // RichTextEscape has to protect the brackets, "&" and the backquote, so that they come out
        // as typed. Without "=" the box is not centred.
        QTest::newRow("escaped") << QString("[* ") + RichTextEscape("/tmp/r[1]&`x") + "]" << "/tmp/r[1]&`x" << true
                                 << false;
    }

    void richTextToHtml()
    {
        QFETCH(QString, richText);
        QFETCH(QString, plain);
        QFETCH(bool, bold);
        QFETCH(bool, centred);
        QTextDocument doc;
        // Loading the HTML into a document tests what it displays, not how the markup is spelled.
        doc.setHtml(RichTextToHtml(richText));
        QCOMPARE(doc.toPlainText(), plain);
        const QTextBlock first = doc.begin();
        QCOMPARE(first.blockFormat().alignment().testFlag(Qt::AlignHCenter), centred);
        // Only the first fragment of the first block is examined, which is enough because each row
        // has one style throughout.
        QCOMPARE(first.begin().fragment().charFormat().fontWeight() >= QFont::Bold, bold);
    }

    void everyImageIsThere()
    {
        QWidget sheet;
        auto* grid = new QGridLayout(&sheet);
        int i = 0;
        for (const char* name : kAppImageNames) {
            const QPixmap image = AppImage(QLatin1String(name));
            // The name is passed as the message, so a failure tells which image is missing.
            QVERIFY2(!image.isNull(), name);
            auto* cell = new QLabel;
            cell->setPixmap(image.height() > 48 ? image.scaledToHeight(48, Qt::SmoothTransformation) : image);
            cell->setToolTip(QLatin1String(name));
            // Ten images to a row: the one with i = 22 goes to row 2, column 2.
            grid->addWidget(cell, i / 10, i % 10, Qt::AlignCenter);
            ++i;
        }
        // An unknown name gives a null pixmap, which is what makes the null check in the loop
        // meaningful.
        QVERIFY(AppImage(QStringLiteral("no such image")).isNull());
        sheet.setStyleSheet(QStringLiteral("background: white"));
        sheet.show();
        AppFixture::Screenshot(&sheet, QStringLiteral("images"));
    }

    void controlValuesRoundTripWithoutActions()
    {
        const QString file = AppPath(QStringLiteral("values.cfg"));
        // A file left by an earlier run would spoil the check that restoring from a missing file
        // changes nothing.
        QFile::remove(file);
        QWidget root;
        auto* panel = new QWidget(&root);
        panel->setObjectName(QStringLiteral("panel"));
        auto* option = new QCheckBox(panel);
        option->setObjectName(QStringLiteral("option"));
        auto* list = new QComboBox(panel);
        list->setObjectName(QStringLiteral("list"));
        list->addItems({"API", "TRANSPARENT", "MODBUS"});
        auto* field = new QLineEdit(&root);
        field->setObjectName(QStringLiteral("field"));
        auto* secret = new QLineEdit(&root);
        secret->setObjectName(QStringLiteral("secret"));
        secret->setEchoMode(QLineEdit::Password);
        // Has no object name on purpose: its text is expected not to come back.
        auto* unnamed = new QLineEdit(&root);

        // Missing file: nothing changes.
        ControlValues::Restore(&root, file);
        QCOMPARE(list->currentText(), QString("API"));

        option->setChecked(true);
        list->setCurrentIndex(2);
        // Contains characters that could be mistaken for the syntax of a settings file, to prove
        // that they survive the round trip.
        field->setText(QStringLiteral("a = b; [c]"));
        secret->setText(QStringLiteral("hunter2"));
        unnamed->setText(QStringLiteral("gone"));
        QVERIFY(ControlValues::Store(&root, file));
        // Searches the raw bytes of the file, so the password would be found under whatever key it
        // was written.
        QVERIFY(!ReadFile(file).contains("hunter2"));

        // Every control is moved away from its stored value, so a Restore that did nothing would
        // fail the checks below.
        option->setChecked(false);
        list->setCurrentIndex(0);
        field->clear();
        secret->clear();
        unnamed->clear();
        int actions = 0;
        // Connected only after the reset above, whose own changes would otherwise be counted. Both
        // signals normally fire on a change made by code, so a count of 0 means that Restore kept
        // them from arriving.
        connect(option, &QCheckBox::toggled, [&] { ++actions; });
        connect(list, &QComboBox::currentIndexChanged, [&] { ++actions; });
        ControlValues::Restore(&root, file);
        QCOMPARE(option->isChecked(), true);
        QCOMPARE(list->currentText(), QString("MODBUS"));
        QCOMPARE(field->text(), QString("a = b; [c]"));
        QCOMPARE(secret->text(), QString());
        QCOMPARE(unnamed->text(), QString());
        QCOMPARE(actions, 0);

        // A damaged file changes nothing it does not name.
        WriteFile(file, QByteArray("\x00\xff garbage [[[\n=\n", 17));
        // The damaged data begins with a zero byte, so its length of 17 is given explicitly;
        // otherwise the array would end up empty.
        ControlValues::Restore(&root, file);
        QCOMPARE(list->currentText(), QString("MODBUS"));

        // A list with text keys is restored by the key, though it shows other texts by then.
        auto* keyed = new QComboBox(&root);
        keyed->setObjectName(QStringLiteral("keyed"));
        keyed->addItem(QStringLiteral("Reset command"), QStringLiteral("Reset command"));
        // The second argument is the key, stored as the item's data. Here the shown text
        // "ReadCommand" differs from the key "Read command".
        keyed->addItem(QStringLiteral("ReadCommand"), QStringLiteral("Read command"));
        keyed->setCurrentIndex(1);
        QVERIFY(ControlValues::Store(&root, file));
        // Refilling an emptied list selects its first item, so index 1 at the end can only come
        // from Restore. Looking for the old text "ReadCommand" would find nothing, as the item now
        // shows "Read command".
        keyed->clear();
        keyed->addItem(QStringLiteral("Reset command"), QStringLiteral("Reset command"));
        keyed->addItem(QStringLiteral("Read command"), QStringLiteral("Read command"));
        ControlValues::Restore(&root, file);
        QCOMPARE(keyed->currentIndex(), 1);
    }
};

// Supplies main() with a QApplication, which widgets and pixmaps need. The moc output is included
// below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestAppWidgets)
#include "test_appwidgets.moc"
