// Keyboard controller ports. Controller commands that answer (read command
// byte, self tests) put their reply in the output buffer as the 8042 does;
// commands to the keyboard itself are acknowledged with FAh. No reply raises
// interrupt 1: the board raises it only for keys.
#include "platform/devices/keyboard.h"

#include <string>
#include <utility>

#include "platform/core/regs.h"
#include "platform/devices/speaker.h"

namespace platform {

namespace {
constexpr uint8_t kAck = 0xFA;
// Controller commands written to port 64h.
constexpr uint8_t kReadCommandByte = 0x20;
constexpr uint8_t kWriteCommandByte = 0x60;
constexpr uint8_t kSelfTest = 0xAA;       // reply 55h
constexpr uint8_t kInterfaceTest = 0xAB;  // reply 00h
constexpr uint8_t kDisableInterface = 0xAD;
constexpr uint8_t kEnableInterface = 0xAE;
constexpr uint8_t kWriteOutputPort = 0xD1;
constexpr uint8_t kPulseResetFirst = 0xF0;
// Keyboard commands written to port 60h that take an argument byte.
constexpr uint8_t kSetLeds = 0xED;
constexpr uint8_t kSetTypematic = 0xF3;
constexpr uint8_t kEcho = 0xEE;
constexpr uint8_t kReset = 0xFF;
constexpr uint8_t kSelfTestPassed = 0xAA;
}  // namespace

// The speaker is kept by reference, so it must outlive this object. The report function is called
// without a check, so it must not be empty: an empty std::function throws when called.
KeyboardController::KeyboardController(Speaker& speaker, Report unmodelled)
    : speaker_(speaker), unmodelled_(std::move(unmodelled)) {}

void KeyboardController::Latch(uint8_t scanCode) {
    output_ = scanCode;
    outputFull_ = true;
    // Replies still queued belong to the byte just replaced; left in place, they would come out of
    // port 60h after the scan code.
    replyCount_ = 0;
}

// The first byte goes to the output buffer and up to three more queue behind it in order. With all
// four places taken, a further reply is dropped.
void KeyboardController::Reply(uint8_t v) {
    if (!outputFull_) {
        output_ = v;
        outputFull_ = true;
    } else if (replyCount_ < static_cast<int>(replies_.size())) {
        replies_[static_cast<size_t>(replyCount_++)] = v;
    }
}

uint8_t KeyboardController::In(uint16_t port) {
    switch (port) {
        case 0x60: {
            uint8_t v = output_;
            // Reading moves the next queued reply up and leaves the full bit set. After a keyboard
            // reset into an empty buffer, the first read gives FAh and the second AAh, which
            // clears the bit. The value itself stays in output_, so another read gives AAh again.
            if (replyCount_ > 0) {
                output_ = replies_[0];
                for (int i = 1; i < replyCount_; ++i) {
                    replies_[static_cast<size_t>(i - 1)] = replies_[static_cast<size_t>(i)];
                }
                --replyCount_;
            } else {
                outputFull_ = false;
            }
            return v;
        }
        case 0x61:
            return port61_;
        case 0x64: {
            // Reading the status changes nothing: it is 14h with the output buffer empty and 15h
            // with a byte waiting.
            uint8_t status = kSystemFlag | kNotInhibited;
            if (outputFull_) status |= kOutputFull;
            return status;
        }
        default:
            return 0xFF;
    }
}

void KeyboardController::Out(uint16_t port, uint8_t v) {
    switch (port) {
        case 0x60:
            // A data byte goes to the controller if a command at port 64h is waiting for one;
            // otherwise it is meant for the keyboard.
            if (pendingWrite_ == kWriteCommandByte) {
                command_ = v;
                pendingWrite_ = 0;
            } else if (pendingWrite_ == kWriteOutputPort) {
                pendingWrite_ = 0;
                // Only bit 0, the CPU reset line, matters here, and low means reset; the other
                // bits are ignored.
                if ((v & 0x01) == 0) unmodelled_("keyboard controller: CPU reset");
            } else {
                KeyboardData(v);
            }
            return;
        case 0x61: {
            // The whole byte is kept, so a program can read the port, change some bits and write
            // it back.
            port61_ = v;
            speaker_.Port61(v);
            return;
        }
        case 0x64:
            ControllerCommand(v);
            return;
        default:
            return;
    }
}

void KeyboardController::ControllerCommand(uint8_t v) {
    switch (v) {
        case kReadCommandByte:
            Reply(command_);
            return;
        case kWriteCommandByte:
        case kWriteOutputPort:
            pendingWrite_ = v;
            return;
        case kSelfTest:
            Reply(0x55);
            return;
        case kInterfaceTest:
            Reply(0x00);
            return;
        case kDisableInterface:
            // Sets bit 4 only: the initial 45h becomes 55h, KeyboardEnabled() turns false, and
            // enabling restores 45h.
            command_ = static_cast<uint8_t>(command_ | kDisableKeyboard);
            return;
        case kEnableInterface:
            command_ = static_cast<uint8_t>(command_ & ~kDisableKeyboard);
            return;
        default:
            // F0h to FFh pulse output lines whose bits are 0, so FEh reports a reset while FFh
            // does nothing.
            if (v >= kPulseResetFirst && (v & 0x01) == 0) {
                unmodelled_("keyboard controller: CPU reset");
                return;
            }
            if (v < kPulseResetFirst) {
                unmodelled_("keyboard controller command " + Hex(v));
            }
            return;
    }
}

void KeyboardController::KeyboardData(uint8_t v) {
    // Tested before the switch, so that an argument equal to a command code, such as EEh, is not
    // run as that command.
    if (pendingKeyboard_ != 0) {
        // The argument of LED or typematic setting: acknowledged and absorbed.
        pendingKeyboard_ = 0;
        Reply(kAck);
        return;
    }
    switch (v) {
        case kSetLeds:
        case kSetTypematic:
            pendingKeyboard_ = v;
            Reply(kAck);
            return;
        case kEcho:
            // Echo is answered with its own code instead of an acknowledge.
            Reply(kEcho);
            return;
        case kReset:
            Reply(kAck);
            Reply(kSelfTestPassed);  // the keyboard's self test follows the ack at once
            return;
        default:
            Reply(kAck);
            return;
    }
}

}  // namespace platform
