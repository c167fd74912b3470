#pragma once
// The value that carries a reply from the link back to the window that asked for it.
// The requester names it, puts itself in as context and gives a reply callback; the
// link hands a copy back through that callback.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Data shared by all copies of one message (the script binding keeps its lambdas here).
class GenericMessageContainer {
public:
    GenericMessageContainer();
    GenericMessageContainer(const GenericMessageContainer&) = delete;
    GenericMessageContainer& operator=(const GenericMessageContainer&) = delete;
    virtual ~GenericMessageContainer();
    // How many containers are alive, program-wide.
    static int LiveCount();
};

class GenericMessage {
public:
    using ReplyFn = std::function<void(const GenericMessage&)>;

    GenericMessage() = default;
    explicit GenericMessage(const QString& name) : what(name) {}
    explicit GenericMessage(const char* name) : what(QString::fromLatin1(name)) {}

    QString what;
    std::int32_t arg1 = 0;
    std::int32_t arg2 = 0;
    QByteArray buffer;
    ReplyFn reply;
    std::shared_ptr<GenericMessageContainer> container;

    void Clear();
    // The requester. A message whose context has since been destroyed is not replied
    // to: a window closed while its request was pending never hears of it.
    GenericMessage& SetContext(QObject* owner);
    GenericMessage& SetReply(ReplyFn fn);
    GenericMessage& SetContainer(GenericMessageContainer* c);
    QObject* Context() const { return context.data(); }
    void Reply() const;

private:
    QPointer<QObject> context;
    bool hasContext = false;
};
