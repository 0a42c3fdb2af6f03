<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="kk">
<context>
    <name>translatable</name>
    <message>
        <source>Russian</source>
        <translation>Орыс тілі</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Ағылшын тілі</translation>
    </message>
    <message>
        <source>Belarussian</source>
        <translation>Беларусь тілі</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Неміс тілі</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Испан тілі</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Француз тілі</translation>
    </message>
    <message>
        <source>Kazakh</source>
        <translation>Қазақ тілі</translation>
    </message>
    <message>
        <source>Kyrgyz</source>
        <translation>Қырғыз тілі</translation>
    </message>
    <message>
        <source>Portuguese (Brazilian)</source>
        <translation>Португал тілі (Бразилия)</translation>
    </message>
    <message>
        <source>Uzbek</source>
        <translation>Өзбек тілі</translation>
    </message>
</context>
</TS>
