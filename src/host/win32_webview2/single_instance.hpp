// The single-instance transport on Windows: a named mutex decides the first
// copy, whose hidden top-level window takes each later copy's launch in one
// WM_COPYDATA message. Names and message are a protocol between builds.
#pragma once

#include "host/single_instance.hpp"

namespace plenora::host::win32 {

class WindowInstanceTransport final : public InstanceTransport {
public:
    InstanceClaim claim(const App& app, std::string_view identifier,
                        SecondLaunchSink on_launch) override;
};

}  // namespace plenora::host::win32
