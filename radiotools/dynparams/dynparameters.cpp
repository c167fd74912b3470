/*
 * Lets the user choose the DYN values in lists and exchanges them with the radio. Selected turns
 * the controls into a DynBlock, which feeds both the estimates and the write; a read reply goes
 * the other way, through SelectValue into the lists. Requests register their expected reply with
 * the link and continue in the callbacks. A save is a write whose reply starts the save chain:
 * writingForSave covers the time until that reply, the chain's own state the time after it. Each
 * path that ends a save must enable the two buttons again.
 */
#include "dynparameters.h"

#include "app/context/idecontext.h"
#include "app/widgets/appimages.h"
#include "app/widgets/richtext.h"
#include "comm/applog.h"
#include "comm/eventdrivenserialiface.h"
#include "comm/genericmessage.h"
#include "comm/hextext.h"
#include "radioproto/apicommand.h"

#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

namespace {

const QColor kSlotUsed(255, 255, 255);
const QColor kSlotUnused(224, 224, 224);

struct SaveDelay {
    const char* text;
    int ms;
};
// "Rapid" still leaves the chain's fixed pause before each transfer frame, so its 0 ms does not
// mean that the frames follow each other at once.
constexpr SaveDelay kSaveDelays[] = {{"Rapid", 0},     {"1s", 1000},     {"5s", 5000},
                                     {"10s", 10000}, {"30s", 30000}, {"100s", 100000}};

const QString kUpdatePrefix = QStringLiteral("dyn_update");
const QString kWriteFailed = QStringLiteral("Error while updating DYN paramters.");

void Log(const QString& text)
{
    AppLog::Write(QStringLiteral("DYN - ") + text + QStringLiteral("\r\n"));
}

// A label does not paint its palette's window colour by itself; without the auto-fill flag the
// slot colours would not show.
void SetBackground(QLabel* view, const QColor& colour)
{
    QPalette p = view->palette();
    p.setColor(QPalette::Window, colour);
    view->setPalette(p);
    view->setAutoFillBackground(true);
}

int Value(const QComboBox* list)
{
    return list->currentData().toInt();
}

// Selects the entry with this value; false, leaving the list as it is, when none has it.
bool SelectValue(QComboBox* list, int value)
{
    const int i = list->findData(value);
    if (i < 0)
        return false;
    // The list's signals are blocked so that filling in several values does not run the change
    // handlers after each one. The caller must therefore run them itself, or the diagram and the
    // times keep showing the old values.
    const QSignalBlocker blocker(list);
    list->setCurrentIndex(i);
    return true;
}

} // namespace

DynParameters::DynParameters(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    outSlots = {lblBo1, lblBo2, lblBo3, lblBo4};
    inSlots = {lblBi1, lblBi2, lblBi3, lblBi4};

    // The lists are filled and given their defaults before any signal is connected, so no handler
    // runs on a half-filled window. RunChangeHandlers, at the end of the constructor, then brings
    // the diagram and the estimates in line once.
    for (int n : kPhaseCounts) {
        phaseOutDropList->addItem(QString::number(n), n);
        phaseInDropList->addItem(QString::number(n), n);
    }
    for (int n = 1; n <= kMaxHops; ++n)
        numHopDropList->addItem(QString::number(n), n);
    for (const DutyCycle& d : kDutyCycles)
        dutyCycleDivDropList->addItem(QLatin1String(d.text), d.divider);
    for (const SaveDelay& d : kSaveDelays)
        speedEepromSave->addItem(QLatin1String(d.text), d.ms);
    speedEepromSave->setToolTip(QStringLiteral(
        "For quick setup during boot time, use Rapid\r\nOtherwise it depend of the broadcast cycle. Use a delay in this case"));
    // The button IDs are the block's redux values, 0 off and 1 on. Selected and ReadAnswered
    // convert between button and value by ID alone.
    reduxSwitch.addButton(reduxDisabledOption, 0);
    reduxSwitch.addButton(reduxEnabledOption, 1);

    const DynBlock defaults;
    SelectValue(phaseOutDropList, defaults.phaseOut);
    SelectValue(phaseInDropList, defaults.phaseIn);
    SelectValue(numHopDropList, defaults.hops);
    SelectValue(dutyCycleDivDropList, defaults.divider);
    reduxSwitch.button(defaults.redux)->setChecked(true);

    connect(phaseOutDropList, &QComboBox::currentIndexChanged, this, &DynParameters::OnPhaseOutChanged);
    connect(phaseInDropList, &QComboBox::currentIndexChanged, this, &DynParameters::OnPhaseInChanged);
    connect(numHopDropList, &QComboBox::currentIndexChanged, this, &DynParameters::UpdateEstimates);
    connect(dutyCycleDivDropList, &QComboBox::currentIndexChanged, this, &DynParameters::UpdateEstimates);
    // A switch toggles two buttons, one off and one on; only the one going on is acted upon, so
    // the handler runs once for each change.
    connect(&reduxSwitch, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            OnReduxChanged();
    });
    connect(btnRefreshDyn, &QPushButton::clicked, this, &DynParameters::ReadDyn);
    connect(btnUpdateDyn, &QPushButton::clicked, this, &DynParameters::WriteDyn);
    connect(btnSaveInEeprom, &QPushButton::clicked, this, &DynParameters::WriteToEeprom);

    chain.onStep = [this](const QString& text) {
        Status(text);
        Log(text);
    };
    // Reached when the chain finishes or is aborted, but not after a plain Stop, which reports
    // nothing. A successful end keeps the green light that the write's answer set.
    chain.onEnded = [this](bool saved) {
        if (!saved)
            ShowLight(QStringLiteral("RedLed"));
        SetSaving(false);
    };

    SetBackground(lblSleep, kSlotUsed);
    RunChangeHandlers();
    ResetSlotDiagram(-1);
}

DynParameters::~DynParameters()
{
    // Replies still pending would find this window gone; the link forgets them now (the
    // save chain withdraws its own).
    if (context && context->serial)
        context->serial->CancelExpectations(this);
}

// ---- Diagram and estimates -------------------------------------------------------------

void DynParameters::ResetSlotDiagram(int)
{
    for (int k = 0; k < 4; ++k) {
        const QString html = RichTextToHtml(QStringLiteral("[=* %1]").arg(k + 1));
        outSlots[k]->setText(html);
        inSlots[k]->setText(html);
    }
    lblSleep->setText(RichTextToHtml(QStringLiteral("[= SLEEP ]")));
    ShowLight(QStringLiteral("WhiteLed"));
}

void DynParameters::RunChangeHandlers()
{
    OnPhaseOutChanged();
    OnPhaseInChanged();
    OnReduxChanged();
}

// checkedId gives -1 when no button of the group is checked; the maximum with 0 turns that into
// redux off instead of a byte 0xFF in the block.
DynBlock DynParameters::Selected() const
{
    return {.phaseOut = Value(phaseOutDropList),
            .phaseIn = Value(phaseInDropList),
            .hops = Value(numHopDropList),
            .redux = std::max(0, reduxSwitch.checkedId()),
            .divider = Value(dutyCycleDivDropList)};
}

// The first n labels are white and the rest grey: with 3 chosen, k = 0, 1 and 2 are below 3 and
// slot 4 is shown as unused.
void DynParameters::OnPhaseOutChanged()
{
    for (int k = 0; k < 4; ++k)
        SetBackground(outSlots[k], k < Value(phaseOutDropList) ? kSlotUsed : kSlotUnused);
    UpdateEstimates();
}

void DynParameters::OnPhaseInChanged()
{
    for (int k = 0; k < 4; ++k)
        SetBackground(inSlots[k], k < Value(phaseInDropList) ? kSlotUsed : kSlotUnused);
    UpdateEstimates();
}

void DynParameters::OnReduxChanged()
{
    SetBackground(lblRandomAccess, reduxSwitch.checkedId() == 1 ? kSlotUsed : kSlotUnused);
    UpdateEstimates();
}

void DynParameters::UpdateEstimates()
{
    const DynEstimates e = DynEstimates::Of(Selected());
    lblMeshTime->setText(DynEstimates::Milliseconds(e.broadcastMs));
    lblSleepTime->setText(DynEstimates::Milliseconds(e.sleepMs));
    lblDynTime->setText(DynEstimates::Milliseconds(e.periodMs));
    powerEstimationLabel->setText(e.powerClass);
}

// ---- Requests --------------------------------------------------------------------------

bool DynParameters::MaySend()
{
    // A link that was not asked to connect is refused without a text here. WriteToEeprom tests
    // that case itself beforehand, because a save has to say that nothing was stored.
    if (!context || !context->serial || !context->serial->activated)
        return false;
    if (context->linkMode != QLatin1String("API")) {
        Status(QStringLiteral("DYN parameters can only be sent in API mode; the link is in %1 mode.")
                   .arg(context->linkMode));
        return false;
    }
    return true;
}

// The expected reply is registered before the frame is written, so that even a quick answer finds
// its handler. ReadDyn itself changes no control; the values arrive later in ReadAnswered, or the
// silent message turns the light red after the timeout.
void DynParameters::ReadDyn()
{
    if (!MaySend())
        return;
    using namespace ApiCommand;
    GenericMessage got(QStringLiteral("get_dyn"));
    got.SetContext(this).SetReply([this](const GenericMessage& m) { ReadAnswered(m.buffer); });
    GenericMessage silent(kUpdatePrefix);
    silent.SetContext(this).SetReply([this](const GenericMessage&) {
        Status(QStringLiteral("Error while reading DYN paramter."));
        ShowLight(QStringLiteral("RedLed"));
    });
    // The DYN block's own reply: another register's read reply is not taken for it.
    context->serial->Expect(RegisterReadPattern(Ram, DynBlock::kOffset, DynBlock::kSize, false),
                            context->linkTimeoutMs, got, silent);
    QByteArray arguments;
    arguments.append(char(Ram)).append(char(DynBlock::kOffset)).append(char(DynBlock::kSize));
    context->serial->WriteFrame(Payload(RegisterRead, arguments));
    Log(QStringLiteral("command to read DYN sent."));
}

void DynParameters::ReadAnswered(const QByteArray& payload)
{
    const std::optional<DynBlock> block = DynBlock::FromReadReply(payload);
    if (!block)
        return;
    // A value that no entry of its list has is left out; the others are shown.
    QStringList outside;
    // Collects the values that have no list entry instead of stopping at the first. A divider byte
    // of 0x64, for example, is 100, which no duty cycle offers: the list keeps its old entry and
    // "divider 100" goes into the status text, while the other values are taken over.
    const auto take = [&](QComboBox* list, int value, const char* what) {
        if (!SelectValue(list, value))
            outside << QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(value);
    };
    take(phaseOutDropList, block->phaseOut, "phase out");
    take(phaseInDropList, block->phaseIn, "phase in");
    take(numHopDropList, block->hops, "hops");
    if (QAbstractButton* b = reduxSwitch.button(block->redux)) {
        // Blocking the group is enough, since the window listens to the group's idToggled and not
        // to the single buttons.
        const QSignalBlocker blocker(&reduxSwitch);
        b->setChecked(true);
    } else {
        outside << QStringLiteral("redux %1").arg(block->redux);
    }
    take(dutyCycleDivDropList, block->divider, "divider");
    // The values were set with signals blocked, so the slot colours and the estimates are brought
    // up to date here, in one go.
    RunChangeHandlers();

    const QString hex = QString::fromLatin1(HexEncode0x(payload));
    if (outside.isEmpty()) {
        Status(QStringLiteral("DYN parameter reed successfully. <--") + hex);
        ShowLight(QStringLiteral("GreenLed"));
    } else {
        Status(QStringLiteral("DYN parameter not in the list, not applied: ") + outside.join(QStringLiteral(", ")) +
               QStringLiteral(". <--") + hex);
        ShowLight(QStringLiteral("RedLed"));
    }
}

void DynParameters::WriteDyn()
{
    if (MaySend())
        SendWrite(false);
}

void DynParameters::WriteToEeprom()
{
    if (SaveRunning())
        return;
    // Not asked to connect, the link sends nothing: the user is told, unlike after a GET
    // or a SET, since the light and the status bar may still tell of the last success.
    if (context && context->serial && !context->serial->activated) {
        SaveNotWritten(QStringLiteral("The serial port is not connected"));
        return;
    }
    if (!MaySend())
        return;
    // Set before the write goes out, because both reply handlers ignore a save's write while this
    // flag is false. From here on SaveRunning is true, and a second call returns at the top.
    writingForSave = true;
    SetSaving(true);
    SendWrite(true);
}

// The block is taken from the controls once, now. Its hexadecimal text is made part of the
// message's name, so that WriteAnswered can log the bytes that were really sent even if the user
// has changed a list before the reply comes. thenSave travels in the callbacks and tells a plain
// "SET" from the first half of a save.
void DynParameters::SendWrite(bool thenSave)
{
    using namespace ApiCommand;
    const QByteArray bytes = Selected().Bytes();
    GenericMessage done(kUpdatePrefix + u' ' + QString::fromLatin1(HexEncode0x(bytes)));
    done.SetContext(this).SetReply([this, thenSave](const GenericMessage& m) { WriteAnswered(m, thenSave); });
    GenericMessage silent(kUpdatePrefix);
    silent.SetContext(this).SetReply([this, thenSave](const GenericMessage&) { WriteFailed(thenSave); });
    context->serial->Expect(ReplyPattern(ReplyCode(DynamicParameters), false), context->linkTimeoutMs, done, silent);
    context->serial->WriteFrame(Payload(DynamicParameters, bytes));
    Log(QStringLiteral("command to write DYN sent."));
}

void DynParameters::WriteAnswered(const GenericMessage& reply, bool thenSave)
{
    // The save this write began was ended meanwhile, and has said so.
    if (thenSave && !writingForSave)
        return;
    Status(QStringLiteral("DYN parameters updated successfully."));
    // Cutting the prefix off the name leaves the blank and the bytes that SendWrite appended to
    // it.
    Log(QStringLiteral("parameters updated successfully.") + reply.what.mid(kUpdatePrefix.size()));
    ShowLight(QStringLiteral("GreenLed"));
    if (thenSave && writingForSave) {
        // The save passes from this flag to the chain, which reports as running once Start
        // returns. The delay is read from the list only now, so a change made while the write was
        // awaited still counts.
        writingForSave = false;
        chain.Start(context->serial, Value(speedEepromSave));
    }
}

// On a failed write the chain has not been started and its onEnded will not come, so the buttons
// are enabled here.
void DynParameters::WriteFailed(bool thenSave)
{
    if (thenSave && !writingForSave)
        return;
    Status(kWriteFailed);
    Log(QStringLiteral("failed to update DYN paramters"));
    ShowLight(QStringLiteral("RedLed"));
    if (thenSave && writingForSave) {
        writingForSave = false;
        SetSaving(false);
    }
}

// The expectation of a write under way is left with the link; clearing the flag is what makes its
// late reply do nothing. Stop does not call onEnded, hence the explicit SetSaving.
void DynParameters::EndSave()
{
    writingForSave = false;
    chain.Stop();
    SetSaving(false);
}

// Before the write's reply the chain is idle and could report nothing, so the window tells the
// failure itself. Afterwards Abort words it by the step reached and enables the buttons through
// onEnded; with no save running it does nothing.
void DynParameters::PortChanged()
{
    const QString why = QStringLiteral("The serial port was closed");
    if (writingForSave) {
        writingForSave = false;
        SetSaving(false);
        SaveNotWritten(why);
    } else {
        chain.Abort(why);
    }
}

void DynParameters::SaveNotWritten(const QString& why)
{
    const QString text = kWriteFailed + u' ' + why + QStringLiteral(": nothing was saved to EEPROM.");
    Status(text);
    Log(text);
    ShowLight(QStringLiteral("RedLed"));
}

void DynParameters::SetSaving(bool saving)
{
    btnUpdateDyn->setEnabled(!saving);
    btnSaveInEeprom->setEnabled(!saving);
}

// ---- Status ----------------------------------------------------------------------------

void DynParameters::ShowLight(const QString& name)
{
    light = name;
    stateDyn->setPixmap(AppImage(name));
}

void DynParameters::Status(const QString& text)
{
    if (context && context->statusBar)
        context->statusBar->setText(text);
}
