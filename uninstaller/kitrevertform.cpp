#include "uninstaller/kitrevertform.h"

#include "platform/process.h"

#include <QProgressBar>

namespace dln::uninstaller {

TKitRevertFrm::TKitRevertFrm() : flow_(*this) {
    // Endless from the start: the uninstaller never knows how far it is.
    ProgressBar->setRange(0, 0);
}

void TKitRevertFrm::OpenFolder(const std::string& folder) {
    // Nothing to report when no opener is there: the folder stays as it is.
    (void)platform::shell_open(folder);
}

} // namespace dln::uninstaller
