import QtQuick
import ZiredCalls 1.0 as ZiredCalls

// The mini window's page: a call in a small frameless window, 310 pixels wide.
Item {
    id: root

    required property string callId

    readonly property int minimumHeight: 365

    objectName: "miniPage"
    implicitWidth: 310
    implicitHeight: minimumHeight
    width: 310
    height: minimumHeight

    ZiredCalls.CallViewModel {
        id: call
        callId: root.callId
    }

    function reportHeight() {
        if (typeof windowManagerTools !== "undefined" && windowManagerTools) {
            windowManagerTools.setMiniWindowHeight(root.height)
        }
    }
    onHeightChanged: reportHeight()
    Component.onCompleted: reportHeight()

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "#1c1c1e"
    }

    Text {
        objectName: "miniStatus"
        anchors.centerIn: parent
        width: parent.width - 24
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: call.callDescription !== "" ? call.callDescription : qsTr("Call")
        color: "white"
        font.pixelSize: 16
    }
}
