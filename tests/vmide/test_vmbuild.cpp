// The build from the CODE panel with the shipped preprocessor and compiler (and, where a
// tool's part is under test, stand-ins that record what they are given).
#include "appfixture.h"
#include "vmpanelfixture.h"

#include <QTest>

class TestVmBuild : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(TestVmBuild)
#include "test_vmbuild.moc"
