/*
 * Records which ids are refused, announcing only real changes in membership.
 */
#include "platform/hotkeys.h"

void HotKeys::setTaken(quint32 id, bool taken)
{
    if (taken == m_taken.contains(id))
        return;
    if (taken)
        m_taken.insert(id);
    else
        m_taken.remove(id);
    Q_EMIT takenChanged();
}
