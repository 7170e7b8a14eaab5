/*
 * Supplies the editor defaults: no rectangle, a remembered parent window, and a refresh that
 * postUpdate() requests and idle() carries out.
 */
#include "frame/aeffeditor.h"

#include "frame/audioeffect.h"

AEffEditor::AEffEditor(AudioEffect* effect) : effect(effect) {}

vst::VstInt32 AEffEditor::getRect(vst::ERect** rect) {
    if (rect) *rect = nullptr;
    return 0;
}

vst::VstInt32 AEffEditor::open(void* ptr) {
    systemWindow = ptr;
    return 0;
}

void AEffEditor::close() {}

void AEffEditor::idle() {
    // The flag is cleared before update() runs, so a post arriving meanwhile is kept for the next
    // idle().
    if (updateFlag.exchange(0, std::memory_order_relaxed) != 0) update();
}

void AEffEditor::update() {}

void AEffEditor::postUpdate() { updateFlag.store(1, std::memory_order_relaxed); }
