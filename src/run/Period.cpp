/*
 * Writes the period as one line, or period=none when no repeat was found.
 */
#include "run/Period.h"

namespace quorvel {

void writePeriodLine(std::ostream& out, const Period& period) {
    if (period.length == 0) {
        out << "period=none\n";
    } else {
        out << "period=" << period.length << " from_step=" << period.fromStep << "\n";
    }
}

}  // namespace quorvel
