import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: root

    property int presses: 0

    width: 240
    height: 160
    visible: true

    Button {
        objectName: "counter"
        anchors.centerIn: parent
        text: root.presses === 0 ? "Start" : "Pressed " + root.presses
        onClicked: root.presses += 1
    }
}
