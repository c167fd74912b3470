#pragma once
// One row of TABLE_RADIO.

#include <QString>

struct RadioRecord {
    int id = -1;
    QString name;
    // Four dot-separated decimal numbers 0 to 255, unique in the table.
    QString mac;
    // "GATEWAY" or "NODE"; at most one gateway.
    QString state;
    // The radio's project: a folder under "projects"; may be empty.
    QString script;
    // "LOCAL" or "REMOTE"; at most one local radio.
    QString location;
};
