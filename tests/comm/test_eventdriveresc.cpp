// The link layer as scripts see it, against two in-memory links.
#include "comm/eventdriveresc.h"
#include "comm/escbytes.h"
#include "comm/systemclock.h"
#include "support/bytes.h"
#include "support/fakelink.h"

#include <QTest>

// Scripts call the driver's functions, the driver acts on FakeLink objects, and the tests read
// back what was written or is still pending. Replies run from the event loop unless a payload is
// handed straight to MatchFrame, so most of those checks have to wait.
class TestEventDriverEsc : public QObject {
    Q_OBJECT

    // Two open links, a driver holding both, and a context with a script loaded.
    struct Rig {
        // Members are destroyed in reverse order, so the context goes first and the driver goes
        // before the two links it points to. Keep the links declared ahead of the driver.
        FakeLink a{QStringLiteral("A")};
        FakeLink b{QStringLiteral("B")};
        EventDriverEsc driver;
        EscContext context;
        // Collects errors from lambdas that run later, when no Call is left to catch them.
        QStringList errors;

        explicit Rig(const char* script)
        {
            a.activated = true;
            b.activated = true;
            // An activated link opens by itself only once events are processed, hence the wait.
            QTRY_VERIFY(a.IsOpen() && b.IsOpen());
            // The order of adding gives the script indexes: link a is 0, the default for calls
            // without an index, and link b is 1.
            driver.AddInterface(&a);
            driver.AddInterface(&b);
            // The binder has to be attached before Rebuild, which registers its functions, and the
            // script is loaded last, on top of the finished table.
            context.AddBinder(&driver);
            driver.WhenError = [this](const QString& e) { errors.append(e); };
            context.Rebuild();
            esc::loadScript(context.globals, script, "rig.esc");
        }
        // Script errors pass through to the test; use Error when one is expected.
        esc::Value Call(const char* name, std::vector<esc::Value> args = {})
        {
            return esc::callByName(context.globals, name, std::move(args));
        }
        // Gives the bare error text without script name and line, or a null string when the call
        // succeeded.
        QString Error(const char* name, std::vector<esc::Value> args = {})
        {
            try {
                Call(name, std::move(args));
            } catch (const esc::ScriptError& e) {
                return QString::fromStdString(e.text());
            }
            return QString();
        }
    };

private slots:
    void detachedBinderRegistersNothing()
    {
        EventDriverEsc driver;
        QVERIFY(driver.GetGlobals() == nullptr);
        driver.Bind();   // nothing to bind into
        EscContext context;
        context.AddBinder(&driver);
        // Attaching only hands the driver its table; the functions appear with the Rebuild that
        // follows.
        QCOMPARE(driver.GetGlobals(), &context.globals);
        context.Rebuild();
        for (const char* name : {"MXXE", "WriteFrame", "ExpectNoTimeoutExt", "SetFrameParserExtWindows", "Asc16",
                                 "StringMid", "count"})
            QVERIFY2(context.globals.find(name) != nullptr, name);
        QCOMPARE(context.snapshot.size(), context.globals.size());
        // Detaching removes the driver's own functions and its pointer to the table, while the
        // shared ones such as Asc16 stay.
        context.DetachAll(true);
        QVERIFY(driver.GetGlobals() == nullptr);
        QVERIFY(context.globals.find("WriteFrame") == nullptr);
        QVERIFY(context.globals.find("Asc16") != nullptr);
    }

    void writesAndParsersReachTheRightInterface()
    {
        Rig rig(R"(
            Run() {
                WriteFrame("DNTCFG\r\n");
                WriteRawExt(1, "AB");
                SetFrameParserExtWindows(1);
                WriteFrameExt(1, "AT");
                SetFrameParserXBEE();
                WriteFrame([1, 2]);
            }
        )");
        rig.Call("Run");
        // The default frame is 0xfb, the length 8 with its low byte first, then the text. After
        // the switch to XBEE the frame is 0x7e, the length 2 with its high byte first, the data,
        // and the checksum 0xff - (1 + 2) = 0xfc.
        QCOMPARE(rig.a.TakeWritten(), B({0xfb, 8, 0}) + "DNTCFG\r\n" + B({0x7e, 0, 2, 1, 2, 0xfc}));
        // WriteRawExt adds no framing, so AB arrives as it is; the line parser set on link b then
        // appends the line end to AT only.
        QCOMPARE(rig.b.TakeWritten(), QByteArray("ABAT\r\n"));
    }

    void messageMapsByArgumentKind()
    {
        Rig rig(R"(
            Plain() { return Message("ping", 5); }
            Full() { return MXXE("w", 1, 2, @(m) { return 0; }); }
            Extra() { return MessageExt("w", "ctx", "buf", 7); }
            Void() { return Message("w", void); }
        )");
        const esc::Value plain = rig.Call("Plain");
        // A single number fills arg1 and leaves arg2 at 0. Without a lambda or a context the map
        // has no such keys at all.
        QCOMPARE(QString::fromStdString(esc::textForm(plain)),
                 QString(R"({"buffer": [], "what": "ping", "arg1": 5, "arg2": 0})"));
        // Numbers fill arg1 and then arg2 in the order given, and the lambda is recognised by its
        // kind.
        const esc::Value full = rig.Call("Full");
        QVERIFY(full.get("lambda").isLambda());
        QCOMPARE(full.get("arg2").intValue(), 2);
        const esc::Value extra = rig.Call("Extra");
        // In MessageExt the argument after the name is the context, and the next string is the
        // buffer.
        QCOMPARE(EscArrayToBytes(extra.get("context")), QByteArray("ctx"));
        QCOMPARE(EscArrayToBytes(extra.get("buffer")), QByteArray("buf"));
        QCOMPARE(extra.get("arg1").intValue(), 7);
        // The position counts from zero, so the second argument is reported as 1.
        QCOMPARE(rig.Error("Void"), QString("SIC_Send: void argument not supported (argument 1"));
    }

    void replyRunsTheMessageLambdaWithThePayload()
    {
        Rig rig(R"(
            Ask() {
                ExpectSimple("^\\x10", 1000, Message("entered", @(m) { WriteFrameExt(1, m["buffer"]); }));
            }
            Later() { PostDelayedExt(1, 30, Message("later", @(m) { WriteRaw("T"); })); }
            Broken() { Post(Message("bad", @(m) { return 1 / [1]; })); }
        )");
        rig.Call("Ask");
        QCOMPARE(rig.a.PendingExpectations(), 1u);
        // The pattern is anchored to 0x10, the first byte after the three-byte header, so it
        // matches only if the header has been removed.
        rig.a.Inject(B({0xfb, 2, 0, 0x10, 0x42}));
        // The lambda sends the buffer on through link b, which frames it again; identical bytes
        // show that the buffer held exactly the payload.
        QTRY_COMPARE(rig.b.Written(), B({0xfb, 2, 0, 0x10, 0x42}));
        QCOMPARE(rig.errors, QStringList{});

        rig.Call("Later");
        // A delayed post waits as an entry on the link it names, here link b, although its lambda
        // writes to link a.
        QCOMPARE(rig.b.PendingExpectations(), 1u);
        QTRY_COMPARE(rig.a.Written(), QByteArray("T"));

        rig.Call("Broken");
        // The division fails inside the lambda after Call has returned, so the error can only
        // arrive through WhenError.
        QTRY_COMPARE(rig.errors.size(), 1);
        QVERIFY(rig.errors[0].startsWith("ERROR: "));
    }

    // An integer argument is any number within the signed 32-bit range, its fraction
    // truncated toward zero; a number beyond that range is a context.
    void numbersWithFractionsAreIntegerArguments()
    {
        Rig rig(R"(
            Later() { PostDelayed(1.5 * 1000, Message("later", @(m) { WriteRaw("T"); })); }
            Args() { return MXXE("w", 2.9, -3.7, @(m) { return 0; }); }
            Beyond() { return MessageExt("w", 3000000000.5, 4.2, 0); }
            Indexes() { WriteRawExt(1.0, "B"); SetFrameParserExtWindows(1.9); WriteFrameExt(1.2, "AT"); }
        )");
        std::int64_t firedAt = -1;
        // Notes the moment of the write itself, so the time QTRY takes between its polls does not
        // count.
        rig.a.WhenTx = [&](const QByteArray&) { firedAt = GetSystemMs(); };
        const std::int64_t asked = GetSystemMs();
        rig.Call("Later");
        QCOMPARE(rig.a.PendingExpectations(), 1u);
        // Only the lower bound of 1500 ms matters; the long limit keeps a slow machine from
        // failing the test.
        QTRY_COMPARE_WITH_TIMEOUT(rig.a.Written(), QByteArray("T"), 15000);
        QVERIFY2(firedAt - asked >= 1500, qPrintable(QString::number(firedAt - asked)));

        const esc::Value args = rig.Call("Args");
        QCOMPARE(args.get("arg1").intValue(), 2);
        // Truncation goes toward zero, so -3.7 gives -3 where rounding down would give -4.
        QCOMPARE(args.get("arg2").intValue(), -3);
        const esc::Value beyond = rig.Call("Beyond");
        // 3000000000.5 is above 2147483647 and becomes the context, so 4.2 is the first integer
        // argument and gives arg1 = 4.
        QCOMPARE(beyond.get("arg1").intValue(), 4);
        QCOMPARE(beyond.get("context").number(), 3000000000.5);

        rig.Call("Indexes");
        // 1.0, 1.9 and 1.2 all mean link b. Rounding 1.9 would give 2, which does not exist.
        QCOMPARE(rig.b.TakeWritten(), QByteArray("BAT\r\n"));
        QCOMPARE(rig.errors, QStringList{});
    }

    void argumentErrors_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("write index") << QByteArray("WriteFrameExt(5, \"a\");")
                                     << "SIC_WriteFrame: Invalid interface index: 5 provided.";
        // The index 0 is valid here; it is the number given as data that is refused, with the same
        // message.
        QTest::newRow("raw kinds") << QByteArray("WriteRawExt(0, 3);")
                                   << "SIC_WriteRaw: Invalid interface index: 0 provided.";
        QTest::newRow("expect without map") << QByteArray("Expect(\"x\", 10, 1, 2);")
                                            << "SIC_Expect: Invalid arguments detected.";
        // With two links, 2 is the first index past the end.
        QTest::newRow("expect index") << QByteArray("ExpectExt(2, \"x\", 10, Message(\"a\", 0), Message(\"b\", 0));")
                                      << "SIC_Expect: Interface index out of bounds detected: 2";
        QTest::newRow("no-timeout index") << QByteArray("ExpectNoTimeoutExt(-1, \"x\", Message(\"a\", 0));")
                                          << "SIC_ExpectNoTimeout: Interface index out of bounds detected: -1";
        QTest::newRow("parser index") << QByteArray("SetFrameParserExtCarry(4);")
                                      << "SIC_SetFrameParserASCIICarry: invalid interface idx: 4";
        // A number beyond the 32-bit range where an integer belongs is refused, in either
        // form: skipped, it would make the index 1 a delay on interface 0.
        QTest::newRow("delay beyond 32 bits") << QByteArray("PostDelayedExt(1, 3000000000.0, Message(\"late\", 0));")
                                              << "SIC_Expect: Invalid arguments detected.";
        QTest::newRow("integer delay beyond 32 bits")
            << QByteArray("PostDelayedExt(1, 3000000000, Message(\"late\", 0));")
            << "SIC_Expect: Invalid arguments detected.";
        // One below the lowest 32-bit value, written as a fraction type.
        QTest::newRow("timeout beyond 32 bits")
            << QByteArray("ExpectSimple(\"x\", -2147483649.0, Message(\"a\", 0));")
            << "SIC_Expect: Invalid arguments detected.";
        // Cut to 32 bits, 4294967297 would be 1 and reach link b, so it must be refused before any
        // narrowing.
        QTest::newRow("no-timeout index beyond 32 bits")
            << QByteArray("ExpectNoTimeoutExt(4294967297.0, \"x\", Message(\"a\", 0));")
            << "SIC_ExpectNoTimeout: Invalid arguments detected.";
        // Without its upper bits this would be index 0, a link that exists. The message shows the
        // number as the script gave it.
        QTest::newRow("parser index beyond 32 bits") << QByteArray("SetFrameParserExtNewline(4294967296.5);")
                                                     << "SIC_SetFrameParserASCIINewline: invalid interface idx: 4294967296.5";
        QTest::newRow("write index beyond 32 bits") << QByteArray("WriteRawExt(4294967296, \"a\");")
                                                    << "SIC_WriteRaw: Invalid interface index: 4294967296 provided.";
    }

    void argumentErrors()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        // The body is wrapped in a function, so loading succeeds and the error comes from the call
        // alone.
        Rig rig(("Run() { " + body + " }").constData());
        QCOMPARE(rig.Error("Run"), error);
        // A refused call leaves nothing behind on either link.
        QCOMPARE(rig.a.PendingExpectations() + rig.b.PendingExpectations(), 0u);
        QCOMPARE(rig.a.Written() + rig.b.Written(), QByteArray());
    }

    void expectNoTimeoutStaysUntilItMatches()
    {
        Rig rig(R"(Run() { ExpectNoTimeoutExt(1, "OK", Message("ok", @(m) { WriteRaw(m["what"]); })); })");
        rig.Call("Run");
        // Long enough for the timer to run a few times; an entry without a deadline must survive
        // that.
        QTest::qWait(60);
        QCOMPARE(rig.b.PendingExpectations(), 1u);
        rig.b.MatchFrame("OK");
        // MatchFrame delivers before it returns, so the result can be read without waiting.
        QCOMPARE(rig.a.TakeWritten(), QByteArray("ok"));
    }

    void lambdaOfADestroyedDriverIsNotRun()
    {
        FakeLink link;
        link.activated = true;
        QTRY_VERIFY(link.IsOpen());
        EscContext context;
        // Made on the heap so that it can be destroyed while the context and the link live on.
        auto* driver = new EventDriverEsc;
        driver->AddInterface(&link);
        context.AddBinder(driver);
        context.Rebuild();
        esc::loadScript(context.globals, R"(Run() { Post(Message("x", @(m) { WriteRaw("late"); })); })", "d.esc");
        esc::callByName(context.globals, "Run", {});
        delete driver;   // detaches itself; its pending message must not run
        QVERIFY(context.Binders().empty());
        // Gives the posted message time to fall due. Its entry must then be gone from the link and
        // nothing written.
        QTest::qWait(60);
        QCOMPARE(link.PendingExpectations(), 0u);
        QCOMPARE(link.TakeWritten(), QByteArray());
    }
};

QTEST_MAIN(TestEventDriverEsc)
#include "test_eventdriveresc.moc"
