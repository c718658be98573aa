// The tool with one faulty diagnosis rule handed to its self-check: it forgets to propose
// the default printer. Built for the tests only.
#include <algorithm>

#include "corvelin/window/start.h"
#include "print_core/self_check/self_check.h"

int main(int argc, char** argv) {
    const print_core::EvaluateFn faulty = [](const print_core::Facts& f) {
        print_core::Evaluation e = print_core::evaluate(f);
        e.plan.erase(std::remove(e.plan.begin(), e.plan.end(), print_core::RepairId::set_default), e.plan.end());
        return e;
    };
    return corvelin::run(argc, argv, faulty);
}
