import QtQuick
import QtQuick.Controls
import ZiredCalls 1.0 as ZiredCalls

// The call window's page after a call: what happened, and the way back to the messenger.
Item {
    id: root

    required property var sessionId
    required property bool useSimpleAccessibility

    objectName: "postMortemPage"
    width: 1024
    height: 576

    ZiredCalls.CallPostmortemViewModel {
        id: postmortem
        sessionId: root.sessionId
    }

    Rectangle {
        anchors.fill: parent
        color: "#1c1c1e"
    }

    Column {
        anchors.centerIn: parent
        spacing: 12

        Text {
            objectName: "postMortemTarget"
            anchors.horizontalCenter: parent.horizontalCenter
            text: postmortem.targetDescription
            color: "white"
            font.pixelSize: 22
        }
        Text {
            objectName: "postMortemStatus"
            anchors.horizontalCenter: parent.horizontalCenter
            text: postmortem.callErrorCase > 0 ? qsTr("The call failed") : qsTr("The call has ended")
            color: "#c7c7cc"
            font.pixelSize: 16
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            Button {
                objectName: "closeButton"
                text: qsTr("Close")
                onClicked: {
                    postmortem.callPostmortemString = "Postmortem view is closed by user"
                    postmortem.closePostmortem()
                }
            }
            Button {
                objectName: "openChatButton"
                text: qsTr("Open chat")
                onClicked: {
                    postmortem.callPostmortemString = "Postmortem view is closed by user with a request to open chat"
                    postmortem.closePostmortemWithOpenChat()
                }
            }
            Button {
                objectName: "redialButton"
                text: qsTr("Call again")
                onClicked: {
                    postmortem.callPostmortemString = "Postmortem view is closed by user with a request to redial"
                    postmortem.closePostmortemWithRedial()
                }
            }
        }
    }

    Component.onCompleted: console.warn("ZiredPostMortemPage.qml loaded " + postmortem.sessionId.value)
}
