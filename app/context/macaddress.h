#pragma once
// A radio's address as typed: four dot-separated decimal numbers 0 to 255.

#include <QString>

// The message for the first rule the text breaks, or empty when it is an address.
QString MacRuleMessage(const QString& text);
// The address written without leading zeros ("010.2.3.4" -> "10.2.3.4"); the text must
// pass the rules.
QString CanonicalMac(const QString& text);
// What the address fields accept while typing: digits and dots.
inline constexpr const char* kMacCharacters = "[0-9.]*";
