// SPDX-License-Identifier: Apache-2.0
#include "jobs/identity_row.h"

namespace qv::jobs {

std::string identityRow(const char* label, const station::RunRequest& run,
                        const std::string& serial) {
    return std::string(label) + "\t" + serial + "\t" + run.vidText + "\t" + run.pidText + "\t" +
           run.manufacturerText + "\t" + run.productText + "     \t" + run.revisionText +
           "       \t" + "PASS\t" + run.fwVersionText + "\t\n";
}

}  // namespace qv::jobs
