#pragma once

// A calls configuration that sets every call-engine option, besides keys the service does not
// read, at the top level and inside the two objects.
inline constexpr const char* kFullCallConfigText = R"({
    "callEnableIceRenomination": true,
    "callDontUseVpnForRtp": false,
    "callEnableTransparentAudio": true,
    "callAllowP2PRelay": true,
    "callYuvToBgrOnGpu": true,
    "gc-wait-admin": false,
    "callAudioUnitMacConfig": {"enableAgc": true, "enableProcessing": false, "other": 3},
    "callSSLVerifyConfig": {
        "apiVerifyConfig": {"vuradad": true, "signaling": false, "callsApi": true, "other": true},
        "certVerifyConfig": {"verifyRevocation": false, "enabled": true},
        "other": {}
    },
    "callEnableAudioUnitMac": true,
    "callSimulcastEnable": false,
    "callVideoEncodersConfig": "{\"encoders\":[\"vaapi\"]}",
    "callSystemAgcEnabled": true,
    "callAecEnabled": false,
    "callInboundNisqaEnabled": true,
    "calls-sdk-dns-opt": true,
    "callNoiseCancellationLevel": "strong",
    "desktop-call-new-share": true,
    "desktop-call-new-share-mac": false,
    "desktop-call-new-share-win": true,
    "desktop-call-new-share-lin": false,
    "calls-hold-enabled": true,
    "callsUnknownKey": 7
})";
