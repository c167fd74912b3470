#pragma once
// Holds the link interfaces that something driven by messages talks to, by index.

#include "genericmessage.h"
#include "threadedifaceext.h"

#include <QObject>

#include <functional>
#include <vector>

class EventDriver : public QObject {
    Q_OBJECT
public:
    EventDriver() = default;
    ~EventDriver() override { ClearInterfaces(); }

    std::function<void(const GenericMessage&)> WhenMessage;

    virtual void Dispatch(const GenericMessage& message)
    {
        if (WhenMessage)
            WhenMessage(message);
    }
    // The interfaces are not owned; they must outlive the driver.
    virtual void AddInterface(ThreadedIfaceExt* iface) { interfaces.push_back(iface); }
    virtual void ClearInterfaces() { interfaces.clear(); }
    virtual void OnInterfaceMessage(const GenericMessage& message, int index) = 0;
    virtual void OnInterfaceTimeout(const GenericMessage& message, int index) = 0;

    ThreadedIfaceExt* GetInterface(long long index) const
    {
        if (index < 0 || index >= static_cast<long long>(interfaces.size()))
            return nullptr;
        return interfaces[static_cast<std::size_t>(index)];
    }
    int InterfaceCount() const { return static_cast<int>(interfaces.size()); }

private:
    std::vector<ThreadedIfaceExt*> interfaces;
};
