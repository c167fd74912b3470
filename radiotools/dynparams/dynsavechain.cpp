/*
 * Runs the two memory transfers of a save as a small state machine on one timer and the link's
 * replies. Each transfer passes from Delaying through Waiting to Answered, and action tells which
 * of the two it is; the first one's success sends the machine round again with the second. Leaving
 * Waiting early must withdraw the expected reply, or it would reach a chain that has moved on.
 */
#include "dynsavechain.h"

#include "comm/genericmessage.h"
#include "comm/threadedifaceext.h"
#include "radioproto/apicommand.h"

namespace {

const QString kRamToTmpFailed = QStringLiteral("Cannot transfert RAM to TMP");
const QString kTmpToEepromFailed = QStringLiteral("Cannot transfert TMP to EEPROM");

} // namespace

DynSaveChain::DynSaveChain(QObject* parent) : QObject(parent)
{
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &DynSaveChain::Advance);
}

DynSaveChain::~DynSaveChain()
{
    Stop();
}

// Stopping first lets a new start replace a running chain without mixing in its replies. The link
// is kept as a bare pointer and must outlive the run.
void DynSaveChain::Start(ThreadedIfaceExt* l, int delay)
{
    Stop();
    link = l;
    delayMs = delay;
    action = ApiCommand::RamToTmp;
    Delay();
}

void DynSaveChain::Stop()
{
    timer.stop();
    if (link && step != Idle)
        link->CancelExpectations(this);
    step = Idle;
}

void DynSaveChain::Delay()
{
    step = Delaying;
    // A delay of 1000 ms fires after 1200 ms, and the second transfer waits as long again after
    // the first one's reply.
    timer.start(delayMs + kFramePauseMs);
}

void DynSaveChain::Advance()
{
    if (step != Delaying)
        return;
    // The expectation only now, with the frame: a reply can only answer a request sent.
    step = Waiting;
    Expect();
    link->WriteFrame(ApiCommand::Payload(ApiCommand::MemoryTransfer, QByteArray(1, char(action))));
}

void DynSaveChain::Expect()
{
    GenericMessage answered(QStringLiteral("radio_transfert_config_reg action no:%1").arg(action));
    answered.SetContext(this).SetReply([this](const GenericMessage&) { Answered(true); });
    GenericMessage silent = answered;
    silent.SetReply([this](const GenericMessage&) { Answered(false); });
    link->Expect(ApiCommand::ReplyPattern(ApiCommand::ReplyCode(ApiCommand::MemoryTransfer), false),
                 kTransferTimeoutMs, answered, silent);
}

void DynSaveChain::Answered(bool ok)
{
    if (action == ApiCommand::RamToTmp) {
        if (!ok) {
            Report(kRamToTmpFailed);
            End(false);
            return;
        }
        Report(QStringLiteral("Successful command RAM to TMP transfert"));
        action = ApiCommand::TmpToEeprom;
        Delay();
        return;
    }
    Report(ok ? QStringLiteral("Successful command TMP to EEPROM transfert") : kTmpToEepromFailed);
    End(ok);
}

void DynSaveChain::Abort(const QString& why)
{
    if (step == Idle)
        return;
    const bool toTmp = action == ApiCommand::RamToTmp;
    // The transfer to EEPROM sent, the radio may have done it before its answer was lost.
    const bool maybeSaved = !toTmp && step == Waiting;
    Stop();
    Report((toTmp ? kRamToTmpFailed : kTmpToEepromFailed) + QStringLiteral(". ") + why +
           (maybeSaved ? QStringLiteral(": whether the radio saved the DYN parameters in EEPROM is not known.")
                       : QStringLiteral(": nothing was saved to EEPROM.")));
    End(false);
}

void DynSaveChain::Report(const QString& text)
{
    if (onStep)
        onStep(text);
}

void DynSaveChain::End(bool saved)
{
    // Idle is set before the callback, so that a handler asking IsRunning sees the chain as ended.
    step = Idle;
    if (onEnded)
        onEnded(saved);
}
