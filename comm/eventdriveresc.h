#pragma once
// Lets scripts use the link layer: build messages, write frames and raw bytes on one of
// the driver's interfaces, register expectations and delayed messages, choose a frame
// parser, and run a script lambda when a message is delivered.

#include "esccontext.h"
#include "eventdriver.h"

#include "esc/esc.h"

class EventDriverEsc : public EventDriver, public EscBinder {
    Q_OBJECT
public:
    // Carries the script's message descriptor map inside a GenericMessage.
    class EscMessageContainer : public GenericMessageContainer {
    public:
        explicit EscMessageContainer(esc::Value m) : map(std::move(m)) {}
        esc::Value map;
    };

    EventDriverEsc() = default;
    ~EventDriverEsc() override;

    void AddInterface(ThreadedIfaceExt* iface) override;
    void ClearInterfaces() override;
    void OnInterfaceMessage(const GenericMessage& message, int index) override;
    void OnInterfaceTimeout(const GenericMessage& message, int index) override;
    void Bind() override;

    // A descriptor map as a message: "what", "arg1", "arg2", "buffer"; with "what" the
    // map travels along, and with a "lambda" too, delivery runs it.
    GenericMessage MessageFromEsc(const esc::Value& map);
    void RunMessageLambda(const GenericMessage& message);

    void SIC_Send(esc::ScriptCall& call);
    void SIC_WriteFrame(esc::ScriptCall& call);
    void SIC_WriteRaw(esc::ScriptCall& call);
    void SIC_Expect(esc::ScriptCall& call);
    void SIC_ExpectNoTimeout(esc::ScriptCall& call);
    void SIC_SetFrameParserDNT(esc::ScriptCall& call);
    void SIC_SetFrameParserXBEE(esc::ScriptCall& call);
    void SIC_SetFrameParserASCIINewline(esc::ScriptCall& call);
    void SIC_SetFrameParserASCIICarry(esc::ScriptCall& call);
    void SIC_SetFrameParserASCIIWindows(esc::ScriptCall& call);

private:
    void RunLambda(const esc::Value& lambda, const esc::Value& argument);
    void WriteWith(esc::ScriptCall& call, const char* who, bool frame);
    void ExpectWith(esc::ScriptCall& call, const char* who, bool withTimeout);
    void SetParser(esc::ScriptCall& call, const char* who, GenericFrameParserCallbacks (*maker)());

    std::vector<esc::Value> messageHandlers;   // per interface; always void in this program
    std::vector<esc::Value> timeoutHandlers;
};
