/*
 * Counts the live containers and hands a message back to its requester through the stored
 * callback.
 */
#include "genericmessage.h"

namespace {
std::atomic<int> gLiveContainers{0};
}

GenericMessageContainer::GenericMessageContainer()
{
    gLiveContainers.fetch_add(1);
}

GenericMessageContainer::~GenericMessageContainer()
{
    gLiveContainers.fetch_sub(1);
}

int GenericMessageContainer::LiveCount()
{
    return gLiveContainers.load();
}

void GenericMessage::Clear()
{
    *this = GenericMessage();
}

GenericMessage& GenericMessage::SetContext(QObject* owner)
{
    context = owner;
    hasContext = owner != nullptr;
    return *this;
}

GenericMessage& GenericMessage::SetReply(ReplyFn fn)
{
    reply = std::move(fn);
    return *this;
}

GenericMessage& GenericMessage::SetContainer(GenericMessageContainer* c)
{
    // Takes ownership: c is deleted with the last message copy that shares it.
    container.reset(c);
    return *this;
}

void GenericMessage::Reply() const
{
    if (!reply)
        return;
    // A null context alone could also mean that none was set; such messages are still answered.
    if (hasContext && context.isNull())
        return;
    reply(*this);
}
