/*
 * Builds the data-dialog base by passing its template and parent to Dialog.
 */
#include "session/MyDataDialog.h"

namespace session {

CMyDataDialog::CMyDataDialog(int templateId, platform::ui::Window* parent) : Dialog(templateId, parent) {}

CMyDataDialog::~CMyDataDialog() = default;

}  // namespace session
