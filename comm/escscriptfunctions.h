#pragma once
// The script functions shared by every script environment of the program: message boxes,
// input dialogs, byte and text conversions, string slicing, files and lambda binding,
// in six registration groups. Dialogs and message boxes go through Prompts.

#include "esc/esc.h"

#include <QString>
#include <climits>
#include <string_view>

void EscRegisterConversions(esc::Globals& globals);
void EscRegisterStrings(esc::Globals& globals);
void EscRegisterTextLib(esc::Globals& globals);   // conversions, then strings
void EscRegisterFiles(esc::Globals& globals);
void EscRegisterDialogs(esc::Globals& globals);
void EscRegisterBind(esc::Globals& globals);

// The handler of one function of the groups, by name, for libraries that register them
// one by one in their own order ("SaveFileAsk" and "LoadFileAsk" use this module's
// folder memory; EscFileAskHandler takes another).
esc::NativeHandler EscHandler(std::string_view name);
esc::NativeHandler EscFileAskHandler(bool save, QString* lastFolder);

// What the number dialogs return for an empty or unreadable field.
constexpr int kEscNullInt = INT_MIN;
constexpr double kEscNullNumber = -1.0e308;
