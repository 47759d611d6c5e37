#include "plugin/Vornak.h"

void Vornak::WorkerThread() {
    for (;;) CheckIfThreadShouldExit();
}
