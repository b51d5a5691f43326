#pragma once

#include <QString>

namespace nuvro {

// The killer's file name and the argument that names this program, on this platform.
QString killerFileName();
QString ownImageName();

// When no window of this run is visible: releases gFunc and gJumper and starts the killer from
// gDirAppPath with this program's image name, without waiting for it.
void CloseAppIfIdle();

} // namespace nuvro
