/*
 * Keeps one global hook and forwards each reported fraction to it; with none set, nothing happens.
 */
#include "project/progress.h"

LoadProgressState loadProgressState;

void setLoadProgressHook(LoadProgressHook hook) { loadProgressState.hook = hook; }

void reportLoadProgress(float progress) {
    if (loadProgressState.hook) loadProgressState.hook(progress);
}
