#pragma once
// A script environment that rebuilds its globals from the objects bound into it (its
// binders), the interpreter's standard library and the shared script functions.

#include "esc/esc.h"

#include <QString>

#include <functional>
#include <vector>

class EscContext;

// Something that registers functions into a context's globals.
class EscBinder {
public:
    EscBinder() = default;
    EscBinder(const EscBinder&) = delete;
    EscBinder& operator=(const EscBinder&) = delete;
    virtual ~EscBinder();
    virtual void Bind() {}

    std::function<void(const QString&)> WhenError;

    // The owner's globals, or null while detached.
    esc::Globals* GetGlobals() const;
    EscContext* Owner() const { return owner; }
    void Detach();

private:
    friend class EscContext;
    EscContext* owner = nullptr;
};

class EscContext {
public:
    EscContext();
    EscContext(const EscContext&) = delete;
    EscContext& operator=(const EscContext&) = delete;
    ~EscContext();

    std::function<void()> WhenChanged;   // kept for a user of the facility; nothing calls it
    esc::Globals globals;
    esc::Globals* globalsPtr = &globals;
    esc::Globals snapshot;

    void AddBinder(EscBinder* binder);
    void RemoveBinder(EscBinder* binder);
    // Clears the globals, binds every binder in attachment order, registers the standard
    // library and the shared script functions, then takes the snapshot.
    void Rebuild();
    void DetachAll(bool rebuild);
    const std::vector<EscBinder*>& Binders() const { return binders; }

private:
    std::vector<EscBinder*> binders;
};
