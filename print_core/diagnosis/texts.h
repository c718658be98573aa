// The Traditional-Chinese words of the diagnosis: findings become the rows' details, the
// verdict and the causes' sentences. Both fronts word the same findings; a terminal passes
// how it shows a name from the PC, so that the rules judge a snapshot once.
#pragma once

#include <functional>
#include <string>

#include "diagnosis.h"
#include "print_core/model/findings.h"

namespace print_core {

// How a front shows a name from the PC (a printer, a document, an account): empty shows it
// as it is (the window, JSON); a terminal escapes its control characters.
using ShowName = std::function<std::string(const std::string&)>;

// One phrase in words.
std::string words(const Phrase& phrase, const ShowName& shown = {});

// The rows, the verdict and the plan of the findings, before the PC's policy is applied.
Evaluation word(const Findings& found, const ShowName& shown = {});

// The same with the repairs the PC's administrator forbids taken out of the plan (what
// every front shows).
Evaluation word(const Facts& f, const Findings& found, const ShowName& shown = {});

}  // namespace print_core
