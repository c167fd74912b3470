/*
 * Links binders and a context through plain pointers in both directions. Neither owns the other,
 * and whichever is destroyed first undoes the link.
 */
#include "esccontext.h"

#include "escscriptfunctions.h"

#include <algorithm>

EscBinder::~EscBinder()
{
    Detach();
}

esc::Globals* EscBinder::GetGlobals() const
{
    return owner ? owner->globalsPtr : nullptr;
}

void EscBinder::Detach()
{
    if (owner)
        owner->RemoveBinder(this);
}

EscContext::EscContext() = default;

EscContext::~EscContext()
{
    DetachAll(false);
}

void EscContext::AddBinder(EscBinder* binder)
{
    if (binder->owner == this)
        return;
    // Leaves the former owner first, so that a binder is listed in one context at most.
    binder->Detach();
    binder->owner = this;
    binders.push_back(binder);
}

void EscContext::RemoveBinder(EscBinder* binder)
{
    binders.erase(std::remove(binders.begin(), binders.end(), binder), binders.end());
    binder->owner = nullptr;
}

void EscContext::Rebuild()
{
    if (!globalsPtr)
        return;
    esc::Globals& g = *globalsPtr;
    // Bind must not attach or detach binders here: the loop below walks the list itself.
    g.clear();
    for (EscBinder* b : binders)
        b->Bind();
    esc::registerStandardLibrary(g);
    EscRegisterTextLib(g);
    EscRegisterFiles(g);
    EscRegisterDialogs(g);
    // Registered a second time on purpose: the same functions replace themselves.
    EscRegisterConversions(g);
    EscRegisterStrings(g);
    EscRegisterBind(g);
    snapshot = g;
}

void EscContext::DetachAll(bool rebuild)
{
    // Clears the owners directly, since Detach would erase from the list being walked.
    for (EscBinder* b : binders) {
        b->owner = nullptr;
        b->WhenError = nullptr;
    }
    binders.clear();
    if (rebuild)
        Rebuild();
}
