/*
 * Turns the install flow's progress calls into a Qt progress bar; a range of 0 to 0 makes the bar
 * Qt's busy indicator.
 */
#include "installer/kitdeployform.h"

#include <QProgressBar>

namespace dln::installer {

TKitDeployFrm::TKitDeployFrm(TAskDlg& ask) : ask_(ask), flow_(*this) {}

void TKitDeployFrm::SetProgressMaximum(int maximum) {
    ProgressBar->setRange(0, maximum);
}

void TKitDeployFrm::SetProgressPosition(int position) {
    ProgressBar->setValue(position);
}

void TKitDeployFrm::SetMarquee() {
    ProgressBar->setRange(0, 0);
}

} // namespace dln::installer
