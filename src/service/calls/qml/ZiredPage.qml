import QtQuick
import ZiredCalls 1.0 as ZiredCalls

// The call window's page: one call, by its id.
Item {
    id: root

    required property string callId

    objectName: "callPage"
    width: 1024
    height: 576

    ZiredCalls.CallViewModel {
        id: call
        callId: root.callId
    }

    // The call screen's components read the call window's size from this context object.
    function reportSize() {
        if (typeof windowState !== "undefined" && windowState) {
            windowState.width = root.width
            windowState.height = root.height
        }
    }
    onWidthChanged: reportSize()
    onHeightChanged: reportSize()

    Rectangle {
        anchors.fill: parent
        color: "#1c1c1e"
    }

    Column {
        anchors.centerIn: parent
        spacing: 8

        Text {
            objectName: "callTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: call.callDescription !== "" ? call.callDescription : qsTr("Call")
            color: "white"
            font.pixelSize: 22
        }
        Text {
            objectName: "callStatus"
            anchors.horizontalCenter: parent.horizontalCenter
            text: !call.hasCall ? qsTr("Connecting")
                                : !call.active ? qsTr("Call ended")
                                               : call.acceptedByPeer ? qsTr("In call") : qsTr("Waiting for an answer")
            color: "#c7c7cc"
            font.pixelSize: 16
        }
        Text {
            objectName: "callLink"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: call.externalLink !== ""
            text: call.externalLink
            color: "#8e8e93"
            font.pixelSize: 13
        }
    }

    Component.onCompleted: {
        reportSize()
        console.warn("ZiredPage.qml loaded")
    }
}
