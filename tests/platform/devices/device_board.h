// The devices as the Machine wires them, without the Machine: the interrupt
// controllers with the vectors they hand the CPU calling the handlers a test
// sets, the timer and speaker, the keyboard controller on the speaker, the
// serial ports on the controllers and the clock, and the ports of all of them.
// The masks start as the BIOS leaves them. A wait moves the virtual clock in
// the Machine's slices and lets the serial ports catch up, as the Machine does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/regs.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/pic.h"
#include "platform/devices/speaker.h"
#include "platform/devices/timer.h"
#include "platform/devices/uart.h"

namespace platform {

struct DeviceBoard {
    using Handler = std::function<void(Regs&)>;

    DeviceBoard() {
        Out(0x21, 0xB8);  // timer, keyboard, cascade and diskette open
        Out(0xA1, 0xBF);  // only the hard disk line open
    }

    uint8_t In(uint16_t port) {
        switch (port) {
            case 0x20:
            case 0x21:
            case 0xA0:
            case 0xA1:
                return pic.In(port);
            case 0x40:
            case 0x41:
            case 0x42:
            case 0x43:
                return timer.In(port);
            case 0x60:
            case 0x61:
            case 0x64:
                return kbc.In(port);
            default:
                return uart.Claims(port) ? uart.In(port) : 0xFF;
        }
    }
    void Out(uint16_t port, uint8_t v) {
        switch (port) {
            case 0x20:
            case 0x21:
            case 0xA0:
            case 0xA1:
                pic.Out(port, v);
                return;
            case 0x40:
            case 0x41:
            case 0x42:
            case 0x43:
                timer.Out(port, v);
                return;
            case 0x60:
            case 0x61:
            case 0x64:
                kbc.Out(port, v);
                return;
            default:
                if (uart.Claims(port)) uart.Out(port, v);
                return;
        }
    }
    // A key's scan code at port 60h and its request on line 1.
    void KeyEvent(uint8_t scanCode, bool released) {
        kbc.Latch(static_cast<uint8_t>(released ? (scanCode | 0x80) : (scanCode & 0x7F)));
        pic.Raise(1);
    }
    void Sleep(uint64_t us) {
        for (uint64_t done = 0; done < us; done += 1000) {
            clock.Sleep(std::min<uint64_t>(1000, us - done));
            uart.Catchup();
        }
    }
    // What the CPU runs for a vector the controllers hand it.
    void SetVector(uint8_t vector, Handler fn) { handlers[vector] = std::move(fn); }

    Clock clock;
    std::vector<uint8_t> delivered;  // every vector taken, in order
    std::map<uint8_t, Handler> handlers;
    std::vector<std::string> reports;  // what was not modelled
    Pic pic{[this](uint8_t vector) {
        delivered.push_back(vector);
        auto it = handlers.find(vector);
        if (it == handlers.end()) return;
        Regs r;
        Handler fn = it->second;
        fn(r);
    }};
    Timer timer{clock, [this](const std::string& what) { reports.push_back(what); }};
    Speaker speaker{clock, timer};
    KeyboardController kbc{speaker, [this](const std::string& what) { reports.push_back(what); }};
    Uart uart{pic, clock};
};

}  // namespace platform
