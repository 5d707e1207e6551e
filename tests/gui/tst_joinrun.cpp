#include "guitest.h"

class Placeholder : public QObject {
    Q_OBJECT
};

FRAGMETTO_GUI_TEST_MAIN(Placeholder)
#include "tst_joinrun.moc"
