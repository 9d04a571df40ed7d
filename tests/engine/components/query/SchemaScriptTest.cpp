// The program's table texts run through the query component: every one of
// the main database's 34 tables is created with its columns, counters,
// primary key and indexes as the texts declare them, and a database that
// lacks a table gets exactly that one on the next pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "engine/sql/Expression.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

// One table: its columns ("name TYPE" or "name TYPE (size)", "," between)
// and its indexes ("name(column)" or "name(column NOCASE)", "," between),
// in declaration order.
struct TSchemaTable {
  // Goes as it stands into the CREATE TABLE text and back into NewTable when the result is read.
  // BoundedCounter, SchemaTable and the Folders exceptions compare it letter by letter, case
  // included.
  const char* Name;
  // Split cuts at every comma, so a type may hold no comma of its own, and no blank may follow a
  // comma, or ParseColumn would read an empty name. The order counts as well: CheckTable compares
  // the columns by position.
  const char* Columns;
  // Only the table's own indexes. The primary key and "@id" are added by TableText and counted on
  // top of these by CheckTable, so listing one of them here would declare it twice.
  const char* Indexes;
};

// The 34 tables in their creation order.
const TSchemaTable kSchemaTables[] = {
    {"Bookmarks",
     "FolderId SIGNEDINT32,EntryID WIDESTRING (40),Title WIDESTRING (250),URL WIDESTRING (250),SubmitDate DATETIME,LastVisit DATETIME,LastCheck DATETIME,flag1 SIGNEDINT32,flag2 SIGNEDINT32,flag3 SIGNEDINT32,flag4 SIGNEDINT32,flag5 SIGNEDINT32,Email WIDESTRING (128),ContactName WIDESTRING (64),Username WIDESTRING (64),Username2 WIDESTRING (64),Password WIDESTRING (64),Otherref1 WIDESTRING (64),Otherref2 WIDESTRING (64),Status SIGNEDINT32,Customdate1 DATETIME,Customdate2 DATETIME,Customnum1 SIGNEDINT32,Customnum2 SIGNEDINT32,Customnum3 SIGNEDINT32,Customnum4 SIGNEDINT32,Imageformat SIGNEDINT32,CreationDate DATETIME,ExpiryDate DATETIME,Comments WIDEMEMO,ThumbImage BLOB,id AUTOINC",
     "ByFolderId(FolderId),ByEntryID(EntryID),ByTitle(Title),ByURL(URL),Byflag1(flag1),ByCreationDate(CreationDate)"},
    {"Vault",
     "FolderId SIGNEDINT32,EntryID WIDESTRING (40),ItemType SIGNEDINT32,Name WIDESTRING (128),Description WIDESTRING (255),UserName WIDESTRING (255),Password WIDESTRING (255),Password2 WIDESTRING (255),CreationDate DATETIME,ExpiryDate DATETIME,ExpireDays SIGNEDINT32,Field01 WIDESTRING (255),Field02 WIDESTRING (255),Field03 WIDESTRING (255),Field04 WIDESTRING (255),Field05 WIDESTRING (255),Field06 WIDESTRING (255),Field07 WIDESTRING (128),Field08 WIDESTRING (128),Field09 WIDESTRING (128),Field10 WIDESTRING (128),DateField01 DATETIME,DateField02 DATETIME,DateField03 DATETIME,DateField04 DATETIME,DateField05 DATETIME,IntField01 SIGNEDINT32,IntField02 SIGNEDINT32,IntField03 SIGNEDINT32,IntField04 SIGNEDINT32,IntField05 SIGNEDINT32,flag1 SIGNEDINT32,flag2 SIGNEDINT32,flag3 SIGNEDINT32,flag4 SIGNEDINT32,flag5 SIGNEDINT32,Notes WIDEMEMO,Comments WIDEMEMO,id AUTOINC",
     "ByFolderId(FolderId),ByEntryID(EntryID),ByName(Name),ByItemType(ItemType),Byflag1(flag1),ByCreationDate(CreationDate)"},
    {"TaskEvents",
     "FolderId SIGNEDINT32,flag1 SIGNEDINT32,EventID WIDESTRING (40),ResourceID WIDESTRING (40),StartDate DATETIME,LastActivityDate DATETIME,ReviewDate DATETIME,TickleDate DATETIME,Subject WIDESTRING (200),Contact WIDESTRING (100),DueDate DATETIME,Private LOGICAL,PercentComplete FLOAT,Status WIDESTRING (100),BackColor FLOAT,FontColor SIGNEDINT32,FontStyle WIDESTRING (40),FontSize SIGNEDINT32,Priority WIDESTRING (40),Notes WIDEMEMO,IconIndex SIGNEDINT32,AlarmFileName WIDESTRING (200),Reminder LOGICAL,ReminderTime WIDESTRING (40),ReminderDate DATETIME,EventTypeName WIDESTRING (40),Done LOGICAL,EventKind SIGNEDINT32,CreatedBy WIDESTRING (40),OwnedBy WIDESTRING (40),CreatedOn DATETIME,RecurrenceID WIDESTRING (40),ExceptionFields WIDEMEMO,ShareID WIDESTRING (40),Attachments WIDEMEMO,CompletedDate DATETIME,WorkTime WIDESTRING (100),TimeSpent WIDESTRING (100),MileageRequired WIDESTRING (100),MileageOccurred WIDESTRING (100),Billing WIDESTRING (100),Companies WIDESTRING (100),Individuals WIDESTRING (100),GenericType SIGNEDINT32,GenericCategory SIGNEDINT32,StartTime WIDESTRING (40),EndDate DATETIME,EndTime WIDESTRING (40),Location WIDESTRING (100),AllDay LOGICAL,AlarmLeadIndex SIGNEDINT32,ShowTimeAs WIDESTRING (40),ResourceIdNum SIGNEDINT32,RecurrenceInfo BLOB,RecurrenceIdNum SIGNEDINT32,ParentID SIGNEDINT32,EventType SIGNEDINT32,Options SIGNEDINT32,State SIGNEDINT32,id AUTOINC",
     "ByEventID(EventID),ByResourceID(ResourceID),ByFolderId(FolderId),ByStartDate(StartDate),ByDueDate(DueDate),ByCreationDate(CreatedOn),Byflag1(flag1),ByReminderDate(ReminderDate)"},
    {"EMailRules",
     "FolderId SIGNEDINT32,EntryID WIDESTRING (40),Active LOGICAL,RuleOrder SIGNEDINT32,AppliesTo SIGNEDINT32,Name WIDESTRING (64),AccId SIGNEDINT32,MatchAny SIGNEDINT32,bAct_PutInFolder LOGICAL,Act_PutInFolder SIGNEDINT32,bAct_Priority LOGICAL,Act_Priority SIGNEDINT32,bAct_Flag LOGICAL,Act_Flag SIGNEDINT32,bMarkAsRead LOGICAL,bShowInAlert LOGICAL,PlayWav LOGICAL,WavFileName WIDESTRING (200),SpeakAlert LOGICAL,SpeakIndex SIGNEDINT32,NumOfConditions SIGNEDINT32,Conditions BLOB,CreationDate DATETIME,id AUTOINC",
     "ByFolderId(FolderId),ByEntryID(EntryID),ByRuleOrder(RuleOrder)"},
    {"EmailList",
     "FolderId SIGNEDINT32,EntryID WIDESTRING (40),MsgId WIDESTRING (64),CreationDate DATETIME,BodyId SIGNEDINT32,HasRead LOGICAL,HasReadMU UNSIGNEDINT32,HasRepliedTo LOGICAL,HasBody LOGICAL,HasAttachments LOGICAL,SentFrom WIDESTRING (100),SentTo WIDESTRING (100),RawSentFrom WIDESTRING (100),RawSentTo WIDESTRING (100),Subject WIDESTRING (100),ReplyRef WIDESTRING (100),CC WIDESTRING (100),BCC WIDESTRING (100),Status SIGNEDINT32,EmailSentDate DATETIME,EmailRecdDate DATETIME,EmailSize SIGNEDINT32,MailType SIGNEDINT32,Priority SIGNEDINT32,IsKnownContact LOGICAL,FlagId SIGNEDINT32,SpamIndex SIGNEDINT32,id AUTOINC",
     "ByEntryID(EntryID),ByFolderId(FolderId),ByRawSentFrom(RawSentFrom),ByRawSentTo(RawSentTo),ByEmailRecdDate(EmailRecdDate),ByMsgId(MsgId)"},
    {"EmailBody",
     "MsgId WIDESTRING (64),EmailListOwnerId SIGNEDINT32,CreationDate DATETIME,SizeOfEmail SIGNEDINT32,Body BLOB,SentFrom WIDEMEMO,SentTo WIDEMEMO,id AUTOINC",
     "ByMsgId(MsgId)"},
    {"MindMapRecs",
     "MindMapId SIGNEDINT32,CellID WIDESTRING (40),fBackImage BLOB,InternalId SIGNEDINT32,Top SIGNEDINT32,Left SIGNEDINT32,Width SIGNEDINT32,Height SIGNEDINT32,Visible LOGICAL,Locked LOGICAL,ShadowVisible LOGICAL,ShadowOffsetX SIGNEDINT32,ShadowOffsetY SIGNEDINT32,ShadowIntensity SIGNEDINT32,ShadowColor SIGNEDINT32,ShadowBlur SIGNEDINT32,TitleFontName WIDESTRING (40),TitleFontSize SIGNEDINT32,TitleFontStyle WIDESTRING (20),TitleFontCharSet SIGNEDINT32,TitleFontColor SIGNEDINT32,TitleText WIDESTRING (400),DescriptionFontName WIDESTRING (40),DescriptionFontSize SIGNEDINT32,DescriptionFontStyle WIDESTRING (20),DescriptionFontCharSet SIGNEDINT32,DescriptionFontColor SIGNEDINT32,DescriptionText WIDEMEMO,CommentsText WIDEMEMO,BackImageStyle SIGNEDINT32,ShowBackImage LOGICAL,BorderColor SIGNEDINT32,BorderWidth SIGNEDINT32,BorderVisible LOGICAL,DescriptionVisible LOGICAL,TitleVisible LOGICAL,FooterVisible LOGICAL,IconImageIndex SIGNEDINT32,TitleBackground SIGNEDINT32,FooterBackground SIGNEDINT32,BodyBackground SIGNEDINT32,BodyBackgroundAlpha SIGNEDINT32,GroupIndex SIGNEDINT32,customicon BLOB,id AUTOINC",
     "ByMindMapId(MindMapId),ByCellID(CellID)"},
    {"Resources",
     "ResourceID WIDESTRING (40),Caption WIDESTRING (80),Notes WIDEMEMO,TitleColor SIGNEDINT32,ImageIndex SIGNEDINT32,Visible LOGICAL,Position SIGNEDINT32,Color SIGNEDINT32,ConflictingAppt SIGNEDINT32,ApptBufferTime SIGNEDINT32,customicon BLOB,TimeBlockLinks WIDEMEMO,CreationDate DATETIME,ModifiedDate DATETIME,DayBegins CHAR (25),DayEnds CHAR (25),Mon_IsWorkDay LOGICAL,Tue_IsWorkDay LOGICAL,Wed_IsWorkDay LOGICAL,Thu_IsWorkDay LOGICAL,Fri_IsWorkDay LOGICAL,Sat_IsWorkDay LOGICAL,Sun_IsWorkDay LOGICAL,Mon_DayBegins DATETIME,Mon_DayEnds DATETIME,Tue_DayBegins DATETIME,Tue_DayEnds DATETIME,Wed_DayBegins DATETIME,Wed_DayEnds DATETIME,Thu_DayBegins DATETIME,Thu_DayEnds DATETIME,Fri_DayBegins DATETIME,Fri_DayEnds DATETIME,Sat_DayBegins DATETIME,Sat_DayEnds DATETIME,Sun_DayBegins DATETIME,Sun_DayEnds DATETIME,id AUTOINC",
     "ByResourceID(ResourceID),ByPosition(Position)"},
    {"DayViewEvents",
     "FolderId SIGNEDINT32,flag1 SIGNEDINT32,EventID WIDESTRING (40),ResourceID WIDESTRING (40),StartDate DATETIME,Subject WIDESTRING (200),Contact WIDESTRING (100),DueDate DATETIME,Private LOGICAL,PercentComplete FLOAT,Status WIDESTRING (100),BackColor FLOAT,FontColor SIGNEDINT32,FontStyle WIDESTRING (40),FontSize SIGNEDINT32,Priority WIDESTRING (40),Notes WIDEMEMO,IconIndex SIGNEDINT32,AlarmFileName WIDESTRING (200),Reminder LOGICAL,ReminderTime WIDESTRING (40),ReminderDate DATETIME,EventTypeName WIDESTRING (40),Done LOGICAL,EventKind SIGNEDINT32,CreatedBy WIDESTRING (40),OwnedBy WIDESTRING (40),CreatedOn DATETIME,RecurrenceID WIDESTRING (40),ExceptionFields WIDEMEMO,ShareID WIDESTRING (40),Attachments WIDEMEMO,CompletedDate DATETIME,WorkTime WIDESTRING (100),TimeSpent WIDESTRING (100),MileageRequired WIDESTRING (100),MileageOccurred WIDESTRING (100),Billing WIDESTRING (100),Companies WIDESTRING (100),Individuals WIDESTRING (100),GenericType SIGNEDINT32,GenericCategory SIGNEDINT32,StartTime WIDESTRING (40),EndDate DATETIME,EndTime WIDESTRING (40),Location WIDESTRING (100),AllDay LOGICAL,AlarmLeadIndex SIGNEDINT32,ShowTimeAs WIDESTRING (40),ResourceIdNum SIGNEDINT32,RecurrenceInfo BLOB,RecurrenceIdNum SIGNEDINT32,ParentID SIGNEDINT32,EventType SIGNEDINT32,Options SIGNEDINT32,State SIGNEDINT32,ActualFinish DATETIME,ActualStart DATETIME,id AUTOINC",
     "ByEventID(EventID),ByResourceID(ResourceID),ByFolderId(FolderId),ByStartDate(StartDate),ByDueDate(DueDate),ByCreationDate(CreatedOn),Byflag1(flag1),ByReminderDate(ReminderDate)"},
    {"PlannerCategories",
     "Position SIGNEDINT32,ShowOnHomePage SIGNEDINT32,ImageIndex SIGNEDINT32,Color SIGNEDINT32,Name WIDESTRING (100),id AUTOINC",
     "ByName(Name),ByPosition(Position)"},
    {"TaskCategories",
     "Position SIGNEDINT32,ShowOnHomePage SIGNEDINT32,ImageIndex SIGNEDINT32,Color SIGNEDINT32,Name WIDESTRING (100),id AUTOINC",
     "ByName(Name),ByPosition(Position)"},
    {"TaskTypes",
     "Position SIGNEDINT32,ShowOnHomePage SIGNEDINT32,ImageIndex SIGNEDINT32,Color SIGNEDINT32,Name WIDESTRING (100),id AUTOINC",
     "ByName(Name),ByPosition(Position)"},
    {"AppTypes",
     "Position SIGNEDINT32,ShowOnHomePage SIGNEDINT32,ImageIndex SIGNEDINT32,Color SIGNEDINT32,Name WIDESTRING (100),id AUTOINC",
     "ByName(Name),ByPosition(Position)"},
    {"AppCategories",
     "Position SIGNEDINT32,ShowOnHomePage SIGNEDINT32,ImageIndex SIGNEDINT32,Color SIGNEDINT32,Name WIDESTRING (100),id AUTOINC",
     "ByName(Name),ByPosition(Position)"},
    {"Contacts",
     "Folder SIGNEDINT32,EntryID WIDESTRING (40),FileAs WIDESTRING (40),FullName WIDESTRING (160),Title WIDESTRING (40),FirstName WIDESTRING (40),Initials WIDESTRING (20),LastName WIDESTRING (40),MiddleName WIDESTRING (40),Suffix WIDESTRING (20),JobTitle WIDESTRING (40),CompanyName WIDESTRING (40),PrimaryTelephoneNumber WIDESTRING (60),TelephoneNumbers WIDEMEMO,PrimaryEmailAddress WIDESTRING (100),EmailAddresses WIDEMEMO,PrimaryURL WIDESTRING (120),URLs WIDEMEMO,ExtraFields WIDEMEMO,Companies WIDESTRING (40),Mileage WIDESTRING (40),Account WIDESTRING (40),Anniversary DATETIME,Birthday DATETIME,Children WIDESTRING (40),Spouse WIDESTRING (40),ManagerName WIDESTRING (80),AssistantName WIDESTRING (80),Profession WIDESTRING (40),ReferredBy WIDESTRING (40),CustomerID WIDESTRING (40),Department WIDESTRING (40),Hobby WIDESTRING (40),OfficeLocation WIDESTRING (40),OrganizationalIDNumber WIDESTRING (40),Body WIDEMEMO,ComputerNetworkName WIDESTRING (40),NetMeetingAlias WIDESTRING (40),NetMeetingServer WIDESTRING (40),NickName WIDESTRING (40),BusinessAddressStreet WIDESTRING (200),BusinessAddressCity WIDESTRING (40),BusinessAddressState WIDESTRING (40),BusinessAddressPostalCode WIDESTRING (40),BusinessAddressCountry WIDESTRING (40),HomeAddressStreet WIDESTRING (200),HomeAddressCity WIDESTRING (40),HomeAddressState WIDESTRING (40),HomeAddressPostalCode WIDESTRING (40),HomeAddressCountry WIDESTRING (40),MailingAddressStreet WIDESTRING (200),MailingAddressCity WIDESTRING (40),MailingAddressState WIDESTRING (40),MailingAddressPostalCode WIDESTRING (40),MailingAddressCountry WIDESTRING (40),OtherAddressStreet WIDESTRING (200),OtherAddressCity WIDESTRING (40),OtherAddressState WIDESTRING (40),OtherAddressPostalCode WIDESTRING (40),OtherAddressCountry WIDESTRING (40),CreationTime DATETIME,LastModificationTime DATETIME,LastIndexTime DATETIME,flag1 SIGNEDINT32,flag2 SIGNEDINT32,flag3 SIGNEDINT32,flag4 SIGNEDINT32,flag5 SIGNEDINT32,ContactImage BLOB,id AUTOINC",
     "ByFolder(Folder),ByEntryID(EntryID),ByFileAs(FileAs NOCASE),ByLastName(LastName NOCASE),Byflag1(flag1),ByCreationDate(CreationTime),ByBirthday(Birthday),ByAnniversary(Anniversary),ByPrimaryEmailAddress(PrimaryEmailAddress)"},
    {"FlagMarkers",
     "Position SIGNEDINT32,ShowOnHomePage SIGNEDINT32,ImageIndex SIGNEDINT32,Name WIDESTRING (100),customicon BLOB,id AUTOINC",
     "ByName(Name),ByPosition(Position)"},
    {"PlannerRecs",
     "PlannerId SIGNEDINT32,EventID WIDESTRING (40),Description WIDESTRING (160),Notes WIDEMEMO,StartDate DATETIME,EndDate DATETIME,EventTypeIndex SIGNEDINT32,ImageIndex SIGNEDINT32,EventCategory WIDESTRING (40),Confidential LOGICAL,customicon BLOB,id AUTOINC",
     "ByPlannerId(PlannerId),ByEventID(EventID)"},
    {"PlannerProperties",
     "FolderId SIGNEDINT32,PlannerId SIGNEDINT32,Name WIDESTRING (160),Author WIDESTRING (160),Notes WIDEMEMO,CreationDate DATETIME,ModifiedDate DATETIME,PlannerBackColor SIGNEDINT32,EvenMonthColor SIGNEDINT32,OddMonthColor SIGNEDINT32,MonthBorderColor SIGNEDINT32,WeekEndColor SIGNEDINT32,WeekEndFontColor SIGNEDINT32,HeadingBackColor SIGNEDINT32,HeadingFontColor SIGNEDINT32,MonthBackColor SIGNEDINT32,MonthFontColor SIGNEDINT32,PlannerYear SIGNEDINT32,PlannerView SIGNEDINT32,et01Name WIDESTRING (40),et01FontColor SIGNEDINT32,et01BackColor SIGNEDINT32,et02Name WIDESTRING (40),et02FontColor SIGNEDINT32,et02BackColor SIGNEDINT32,et03Name WIDESTRING (40),et03FontColor SIGNEDINT32,et03BackColor SIGNEDINT32,et04Name WIDESTRING (40),et04FontColor SIGNEDINT32,et04BackColor SIGNEDINT32,et05Name WIDESTRING (40),et05FontColor SIGNEDINT32,et05BackColor SIGNEDINT32,et06Name WIDESTRING (40),et06FontColor SIGNEDINT32,et06BackColor SIGNEDINT32,et07Name WIDESTRING (40),et07FontColor SIGNEDINT32,et07BackColor SIGNEDINT32,et08Name WIDESTRING (40),et08FontColor SIGNEDINT32,et08BackColor SIGNEDINT32,et09Name WIDESTRING (40),et09FontColor SIGNEDINT32,et09BackColor SIGNEDINT32,et10Name WIDESTRING (40),et10FontColor SIGNEDINT32,et10BackColor SIGNEDINT32,et11Name WIDESTRING (40),et11FontColor SIGNEDINT32,et11BackColor SIGNEDINT32,et12Name WIDESTRING (40),et12FontColor SIGNEDINT32,et12BackColor SIGNEDINT32,et13Name WIDESTRING (40),et13FontColor SIGNEDINT32,et13BackColor SIGNEDINT32,et14Name WIDESTRING (40),et14FontColor SIGNEDINT32,et14BackColor SIGNEDINT32,et15Name WIDESTRING (40),et15FontColor SIGNEDINT32,et15BackColor SIGNEDINT32,id AUTOINC",
     "ByPlannerId(PlannerId),ByFolderId(FolderId)"},
    {"CellLinks",
     "MindMapId SIGNEDINT32,OwnerCellID WIDESTRING (40),LinkToId SIGNEDINT32,LinkType SIGNEDINT32,LineColor SIGNEDINT32,LineWidth SIGNEDINT32,ConnectorType SIGNEDINT32,StaticFromPos LOGICAL,iFromPos SIGNEDINT32,StaticToPos LOGICAL,iToPos SIGNEDINT32,ToArrowHeadSize SIGNEDINT32,ToArrowHeadTailSize SIGNEDINT32,ToArrowHeadType SIGNEDINT32,ToArrowColor SIGNEDINT32,FromArrowHeadSize SIGNEDINT32,FromArrowHeadTailSize SIGNEDINT32,FromArrowHeadType SIGNEDINT32,FromArrowColor SIGNEDINT32,id AUTOINC",
     "ByLinkToId(LinkToId),ByOwnerCellID(OwnerCellID),ByMindMapId(MindMapId)"},
    {"MindMapProperties",
     "FolderId SIGNEDINT32,MindMapId SIGNEDINT32,Name WIDESTRING (160),Author WIDESTRING (160),Keywords WIDEMEMO,Notes WIDEMEMO,CreationDate DATETIME,ModifiedDate DATETIME,LastX SIGNEDINT32,LastY SIGNEDINT32,fCanvasBackColor SIGNEDINT32,fCanvasBackImage BLOB,fCanvasBackDrawMode SIGNEDINT32,fCanvasBackDraw LOGICAL,Passwd WIDESTRING (40),id AUTOINC",
     "ByMindMapId(MindMapId),ByFolderId(FolderId)"},
    {"DiaryProperties",
     "DiaryDate DATE,FolderId SIGNEDINT32,DiaryId SIGNEDINT32,Name WIDESTRING (160),Author WIDESTRING (160),Keywords WIDEMEMO,Notes WIDEMEMO,CreationDate DATETIME,ModifiedDate DATETIME,LastTopRow SIGNEDINT32,LastSelectedStartItem SIGNEDINT32,LastSelectedStartOffset SIGNEDINT32,LastSelectedEndItem SIGNEDINT32,LastSelectedEndOffset SIGNEDINT32,LastX SIGNEDINT32,LastY SIGNEDINT32,DocumentSize SIGNEDINT32,Passwd WIDESTRING (40),DocumentBody BLOB,id AUTOINC",
     "ByDiaryId(DiaryId),ByDiaryDate(DiaryDate),ByFolderId(FolderId)"},
    {"NoteProperties",
     "FolderId SIGNEDINT32,NoteId SIGNEDINT32,Name WIDESTRING (160),Author WIDESTRING (160),Keywords WIDEMEMO,Notes WIDEMEMO,CreationDate DATETIME,ModifiedDate DATETIME,LastTopRow SIGNEDINT32,LastSelectedStartItem SIGNEDINT32,LastSelectedStartOffset SIGNEDINT32,LastSelectedEndItem SIGNEDINT32,LastSelectedEndOffset SIGNEDINT32,LastX SIGNEDINT32,LastY SIGNEDINT32,DocumentType SIGNEDINT32,DocumentSize SIGNEDINT32,Passwd WIDESTRING (40),DocumentBody BLOB,id AUTOINC",
     "ByNoteId(NoteId),ByFolderId(FolderId)"},
    {"Links",
     "FromId SIGNEDINT32,ToId SIGNEDINT32,FromIdType SIGNEDINT32,ToIdType SIGNEDINT32,id AUTOINC",
     "ByFromId(FromId),ByToId(ToId)"},
    {"Folders",
     "order SIGNEDINT32,ParentId SIGNEDINT32,FolderType SIGNEDINT32,Expanded LOGICAL,Level SIGNEDINT32,Name WIDESTRING (160),Author WIDESTRING (160),Notes WIDEMEMO,CreationDate DATETIME,ModifiedDate DATETIME,ImageIndex SIGNEDINT32,FlagImageIndex SIGNEDINT32,NumOfItems SIGNEDINT32,flag1 SIGNEDINT32,flag2 SIGNEDINT32,flag3 SIGNEDINT32,flag4 SIGNEDINT32,flag5 SIGNEDINT32,numofread_user1 SIGNEDINT32,numofread_user2 SIGNEDINT32,numofread_user3 SIGNEDINT32,numofread_user4 SIGNEDINT32,numofread_user5 SIGNEDINT32,numofread_user6 SIGNEDINT32,numofread_user7 SIGNEDINT32,numofread_user8 SIGNEDINT32,numofread_user9 SIGNEDINT32,numofread_user10 SIGNEDINT32,fldrUseCustomColor LOGICAL,fldrusecustomfont LOGICAL,fldrfontname WIDESTRING (40),fldrfontcolor SIGNEDINT32,fldrfontsize SIGNEDINT32,fldrfontbold LOGICAL,fldrfontitalic LOGICAL,fldrfontunderline LOGICAL,fldrfontstrikeout LOGICAL,fldrfontCharSet SIGNEDINT32,customfoldericon BLOB,id AUTOINC",
     "ByParentId(ParentId),Byflag1(flag1),ByCreationDate(CreationDate)"},
    {"EmailAccounts",
     "FolderId SIGNEDINT32,EntryID WIDESTRING (40),Active LOGICAL,AccountOrder SIGNEDINT32,Name WIDESTRING (100),FromName WIDESTRING (128),FromAddress WIDESTRING (128),ReplyTo WIDESTRING (128),Organisation WIDESTRING (128),CC WIDESTRING (128),BCC WIDESTRING (128),SMTPHost WIDESTRING (255),SMTPport SIGNEDINT32,SMTPlogin LOGICAL,SMTPusername WIDESTRING (128),SMTPpassword WIDESTRING (128),POP3Host WIDESTRING (255),POP3port SIGNEDINT32,POP3login LOGICAL,POP3username WIDESTRING (128),POP3password WIDESTRING (128),KeepOnServer LOGICAL,KeepOnServerDays SIGNEDINT32,KeepOnServerAction SIGNEDINT32,PutSentInFolder SIGNEDINT32,PutRecdInFolder SIGNEDINT32,LastUsed DATETIME,LastSent DATETIME,LastRecd DATETIME,LastDate DATETIME,id AUTOINC,ActiveSend LOGICAL,BytesSent SIGNEDINT32,BytesRecd SIGNEDINT32,AutoCC LOGICAL,AutoBCC LOGICAL,POP3AuthenticationType SIGNEDINT32,SMTPAuthenticationType SIGNEDINT32,POP3SSLType SIGNEDINT32,SMTPSSLType SIGNEDINT32",
     "ByFolderId(FolderId),ByEntryID(EntryID),ByName(Name),ByAccountOrder(AccountOrder)"},
    {"dbBoss",
     "MsgId WIDESTRING (64),IntValue01 SIGNEDINT32,IntValue02 SIGNEDINT32,IntValue03 SIGNEDINT32,DateValue01 DATETIME,DateValue02 DATETIME,DateValue03 DATETIME,WStringValue01 WIDESTRING (128),WStringValue02 WIDESTRING (128),WStringValue03 WIDESTRING (128),BodyValue BLOB,id AUTOINC",
     "ByMsgId(MsgId)"},
    {"pop3UIDL",
     "MsgId STRING (128),id AUTOINC",
     "ByMsgId(MsgId)"},
    {"FileLinkProperties",
     "LinkedFileName WIDESTRING (250),ConnectionType SIGNEDINT32,id AUTOINC",
     "ByLinkedFileName(LinkedFileName)"},
    {"ResourceCategories",
     "Position SIGNEDINT32,ShowOnHomePage SIGNEDINT32,ImageIndex SIGNEDINT32,Color SIGNEDINT32,Name WIDESTRING (100),id AUTOINC",
     "ByName(Name),ByPosition(Position)"},
    {"ResourceTypes",
     "Position SIGNEDINT32,ShowOnHomePage SIGNEDINT32,ImageIndex SIGNEDINT32,Color SIGNEDINT32,Name WIDESTRING (100),id AUTOINC",
     "ByName(Name),ByPosition(Position)"},
    {"SpreadSheets",
     "FolderId SIGNEDINT32,SpreadSheetId SIGNEDINT32,Name WIDESTRING (160),Author WIDESTRING (160),Keywords WIDEMEMO,Notes WIDEMEMO,CreationDate DATETIME,ModifiedDate DATETIME,DocumentType SIGNEDINT32,DocumentSize SIGNEDINT32,DocumentBody BLOB,id AUTOINC",
     "BySpreadSheetId(SpreadSheetId),ByFolderId(FolderId)"},
    {"FinanceTrans",
     "FolderId SIGNEDINT32,ResourceId SIGNEDINT32,ContactId SIGNEDINT32,Description WIDESTRING (250),ItemReference WIDESTRING (80),TransType SIGNEDINT32,GrossAmount FLOAT,TaxAmount FLOAT,TaxPercent FLOAT,NetAmount FLOAT,IsCredit LOGICAL,TransDate DATETIME,TransactionRef WIDESTRING (80),CustomText1 WIDESTRING (80),CustomText2 WIDESTRING (80),CustomText3 WIDESTRING (80),CustomDate1 DATETIME,CustomDate2 DATETIME,CustomDate3 DATETIME,CustomAmount1 FLOAT,CustomAmount2 FLOAT,CustomAmount3 FLOAT,flag01 SIGNEDINT32,flag02 SIGNEDINT32,flag03 SIGNEDINT32,flag04 SIGNEDINT32,flag05 SIGNEDINT32,flag06 SIGNEDINT32,flag07 SIGNEDINT32,flag08 SIGNEDINT32,flag09 SIGNEDINT32,flag10 SIGNEDINT32,Quantity FLOAT,Status SIGNEDINT32,BackColor SIGNEDINT32,Importance SIGNEDINT32,CreationDate DATETIME,ModifiedDate DATETIME,Notes WIDEMEMO,id AUTOINC",
     "ByResourceId(ResourceId),ByContactId(ContactId),ByTransactionRef(TransactionRef),ByFolderId(FolderId)"},
    {"FinanceTransTypes",
     "Position SIGNEDINT32,ShowOnHomePage SIGNEDINT32,ImageIndex SIGNEDINT32,Color SIGNEDINT32,Name WIDESTRING (100),id AUTOINC",
     "ByName(Name),ByPosition(Position)"},
    {"FinanceTransCategories",
     "Position SIGNEDINT32,ShowOnHomePage SIGNEDINT32,ImageIndex SIGNEDINT32,Color SIGNEDINT32,Name WIDESTRING (100),id AUTOINC",
     "ByName(Name),ByPosition(Position)"},
};

// Collects characters until the separator comes. An empty part between two separators is kept, one
// at the very end is dropped: "a,b" gives two parts, "a,,b" three with an empty middle, "a," one
// and an empty text none.
std::vector<std::string> Split(const std::string& Text, char Separator) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : Text) {
    if (c == Separator) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // The last part has no separator behind it, so the loop never stores it. The test for empty is
  // what makes an empty text give no parts instead of a single empty one.
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// One entry of TSchemaTable::Columns taken apart. TableText picks the wording of the statement by
// it and CheckTable holds the engine's field definition against it, so both sides read a
// declaration the same way.
struct TColumn {
  std::string Name;
  // The bare type name without its size. It is compared with literals such as "AUTOINC" and
  // "WIDEMEMO", so the declarations have to write types in capitals.
  std::string Type;
  // Zero stands for a declaration without a size. CheckTable then leaves the engine's size for
  // that type unchecked.
  Integer Size = 0;
};

// Takes the name up to the first blank and the type from there, then splits a size off the type.
// "EntryID WIDESTRING (40)" has its blank at 7, which leaves "WIDESTRING (40)"; " (" is found at
// 10, so the size is 40 and the type "WIDESTRING". "id AUTOINC" has no " (" and keeps size 0.
TColumn ParseColumn(const std::string& Text) {
  TColumn column;
  // Each declaration needs this blank. Without one, find gives npos, and npos + 1 wraps to 0, so
  // name and type would both become the whole text.
  const size_t blank = Text.find(' ');
  column.Name = Text.substr(0, blank);
  std::string type = Text.substr(blank + 1);
  const size_t open = type.find(" (");
  if (open != std::string::npos) {
    // stoi stops at the first character that is no digit, so the closing parenthesis need not be
    // cut off. The size has to be read before the next line shortens the type it is read from.
    column.Size = std::stoi(type.substr(open + 2));
    type = type.substr(0, open);
  }
  column.Type = type;
  return column;
}

// One entry of TSchemaTable::Indexes taken apart. Each declared index covers a single column,
// which is why one name is enough here and why CheckTable can compare it with the whole field list
// of the index.
struct TIndex {
  std::string Name;
  std::string Column;
  // Set for a column marked NOCASE. TableText writes the word back into the statement, and
  // CheckTable then expects the column among the index's case-insensitive fields.
  bool NoCase = false;
};

// Takes the name before the parenthesis and the column inside it, then looks for a second word.
// "ByFileAs(FileAs NOCASE)" is 23 characters long with the parenthesis at 8, so 23 - 8 - 2 = 13
// characters are taken from position 9: "FileAs NOCASE". That becomes column "FileAs" with NoCase
// set.
TIndex ParseIndex(const std::string& Text) {
  TIndex index;
  const size_t open = Text.find('(');
  index.Name = Text.substr(0, open);
  // The 2 stands for the two parentheses. This counts on the closing one being the last character
  // of the entry; a blank after it would leave the parenthesis in the column name.
  index.Column = Text.substr(open + 1, Text.size() - open - 2);
  const size_t blank = index.Column.find(' ');
  if (blank != std::string::npos) {
    // Has to come before the next line, which cuts the word away. A second word other than NOCASE
    // leaves the flag false and is dropped without notice.
    index.NoCase = index.Column.substr(blank + 1) == "NOCASE";
    index.Column = index.Column.substr(0, blank);
  }
  return index;
}

// The counter ends at the largest 32-bit value in these two tables.
bool BoundedCounter(const std::string& Table) { return Table == "Folders" || Table == "EmailAccounts"; }

// The table's text as the program writes it: the CREATE TABLE statement,
// the "@id" index (not for Folders), then one statement per index.
std::string TableText(const TSchemaTable& Table) {
  // As a std::string the name is compared by content further down; two plain char pointers would
  // be compared by address.
  const std::string name = Table.Name;
  std::string text = "CREATE TABLE " + name + " (";
  bool first = true;
  // The columns go into the statement in their declared order. CheckTable relies on that when it
  // pairs declaration i with field definition i.
  for (const std::string& item : Split(Table.Columns, ',')) {
    const TColumn column = ParseColumn(item);
    // The comma goes in front of each column but the first, so none is left hanging at the end and
    // the PRIMARY KEY clause can bring its own.
    if (!first) text += ",";
    first = false;
    if (column.Type == "AUTOINC") {
      // The two blanks after the column name belong to the text, which the Links test compares
      // letter by letter. Folders and EmailAccounts get "MAXVALUE 2147483647", the other tables
      // "NOMAXVALUE". CheckTable expects the start 0, the step 1 and the missing cycle back from
      // the engine, so a change here needs one there.
      text += column.Name + "  AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE " +
              (BoundedCounter(name) ? "MAXVALUE 2147483647" : "NOMAXVALUE") + " NOCYCLED)";
    } else if (column.Type == "WIDEMEMO" || column.Type == "BLOB") {
      // Both types are declared without a size, so the entry can be written as it is with the
      // storage settings behind it. CheckTable reads the same settings back as block size 102400,
      // algorithm 0 and mode 0.
      text += item + " BLOBBLOCKSIZE 102400 BLOBCOMPRESSIONALGORITHM NONE BLOBCOMPRESSIONMODE 0";
    } else {
      // The whole entry is written, not the parsed column, so a size stays in the text: "MsgId
      // STRING (128)" goes in unchanged.
      text += item;
    }
  }
  // Closes the column list. The key names the column id outright, so each declaration must contain
  // one.
  text += ",PRIMARY KEY PrimaryKey (id));";
  // A second index on the column the primary key already covers, under a name of its own.
  // CheckTable makes the same exception for Folders, and the two must stay in step.
  if (name != "Folders") text += "CREATE UNIQUE INDEX @id ON " + name + " (id);";
  // The index statements follow the table's own in the same text, so a single ExecSQL creates the
  // table and all its indexes, and the table they name already exists when they run.
  for (const std::string& item : Split(Table.Indexes, ',')) {
    const TIndex index = ParseIndex(item);
    // The case word goes behind the column inside the parentheses: "ByLastName(LastName NOCASE)"
    // of Contacts becomes "CREATE INDEX ByLastName ON Contacts (LastName NOCASE);". Without NOCASE
    // the text ends right after the column name.
    text += "CREATE INDEX " + index.Name + " ON " + name + " (" + index.Column + (index.NoCase ? " NOCASE" : "") +
            ");";
  }
  return text;
}

// Finds a declaration by its exact name, case included: "EMailRules" is found, "EmailRules" is
// not, although the database takes both. The reference points into the constant array, so it stays
// valid for the whole run.
const TSchemaTable& SchemaTable(const std::string& Name) {
  for (const TSchemaTable& table : kSchemaTables)
    if (Name == table.Name) return table;
  // A misspelt name in a test ends that test with the name in the message; there is no declaration
  // a reference could be returned to.
  throw std::runtime_error("no table " + Name);
}

// Creating and checking are two separate steps, so that a test can create, drop, create again and
// check in between. The check goes through a table component and not through the query that ran
// the text, so it sees what the database holds.
class SchemaScriptTest : public QueryTest {
protected:
  // Each missing table's text, run through one query as the data module
  // does; the number of tables created.
  Integer CreateMissingTables() {
    // One query object takes all the texts in turn, so each pass also shows that a query which has
    // run one script accepts the next.
    TZDRQuery& query = NewQuery();
    Integer created = 0;
    for (const TSchemaTable& table : kSchemaTables) {
      // An existing table has to be passed over before its text is run, since running it raises an
      // error, as the last step of the creation test shows. On an empty database nothing is
      // skipped and the result is 34; with one table gone, 33 are skipped and it is 1.
      if (HasTable(table.Name)) continue;
      query.SQL().SetText(AnsiToWide(TableText(table)));
      // Runs the CREATE TABLE and all index statements of one table together. An error leaves the
      // method from here, so a count that is returned means that each counted text ran to its end.
      query.ExecSQL();
      ++created;
    }
    return created;
  }

  // The table as the engine reads it back, against its declaration.
  void CheckTable(const TSchemaTable& Declared) {
    // Most messages below name just a column or an index, and names such as id or ByFolderId occur
    // in many tables. The trace adds the table to each failure reported in this scope.
    SCOPED_TRACE(Declared.Name);
    TZDRTable& table = NewTable(AnsiToWide(Declared.Name));
    table.Open();
    const std::vector<std::string> columns = Split(Declared.Columns, ',');
    // The loop below asks for one definition per declared column, so a different count has to stop
    // the check first. A failed ASSERT leaves this method only; the calling test goes on with its
    // next table.
    ASSERT_EQ(table.AdvFieldDefs().GetCount(), static_cast<Integer>(columns.size()));
    for (Integer i = 0; i < static_cast<Integer>(columns.size()); ++i) {
      const TColumn column = ParseColumn(columns[i]);
      // Fetched by position and not by name, so a column in the wrong place fails too, by its name
      // in the next check.
      const TZDRAdvFieldDef& def = *table.AdvFieldDefs().GetItem(i);
      EXPECT_EQ(WideToAnsi(def.Name), column.Name);
      // The declared type name goes through the engine's own mapping, so the test needs no table
      // of types. What is checked is that the type stored equals the type the engine gives that
      // name.
      EXPECT_EQ(def.FieldType, SQLTypeNameToAdvancedType(AnsiToWide(column.Type))) << column.Name;
      // Types such as DATETIME or SIGNEDINT32 are declared without a size; comparing them with 0
      // would demand something the declaration does not say.
      if (column.Size != 0) {
        EXPECT_EQ(def.Size, column.Size) << column.Name;
      }
      // These three values repeat what TableText writes for a counter: INITIALVALUE 0, INCREMENT 1
      // and NOCYCLED.
      if (column.Type == "AUTOINC") {
        EXPECT_EQ(def.AutoIncInitialValue, 0);
        EXPECT_EQ(def.AutoIncIncrement, 1);
        EXPECT_FALSE(def.AutoIncCycled);
        // The upper end is compared only where the text sets one. For NOMAXVALUE the text gives no
        // number to compare with.
        if (BoundedCounter(Declared.Name)) {
          EXPECT_EQ(def.AutoIncMaxValue, 2147483647);
        }
      }
      // The counterpart of the storage settings TableText appends to these two types. The text's
      // "NONE" is read back as algorithm 0.
      if (column.Type == "WIDEMEMO" || column.Type == "BLOB") {
        EXPECT_EQ(def.BLOBBlockSize, 102400) << column.Name;
        EXPECT_EQ(def.BLOBCompressionAlgorithm, 0) << column.Name;
        EXPECT_EQ(def.BLOBCompressionMode, 0) << column.Name;
      }
    }
    const TIndexDefs& indexes = table.IndexDefs();
    // IndexOf gives a negative number for an unknown name. The position is used as a subscript
    // right after, hence the ASSERT in between.
    const Integer primary = indexes.IndexOf("PrimaryKey");
    ASSERT_GE(primary, 0);
    EXPECT_TRUE(indexes[primary]->Options().Contains(ixPrimary));
    EXPECT_EQ(indexes[primary]->Fields(), "id");
    // Looked up for each table, Folders included: there the index has to be absent, elsewhere it
    // has to be present, unique and on id. The position is used again below for the number of
    // indexes.
    const Integer byId = indexes.IndexOf("@id");
    if (std::string(Declared.Name) == "Folders") {
      EXPECT_LT(byId, 0);
    } else {
      ASSERT_GE(byId, 0);
      EXPECT_TRUE(indexes[byId]->Options().Contains(ixUnique));
      EXPECT_EQ(indexes[byId]->Fields(), "id");
    }
    const std::vector<std::string> declared = Split(Declared.Indexes, ',');
    // Looking up the declared names would not notice an index too many; the count does. Links has
    // 2 declared indexes plus the primary key and "@id", 4 in all. Folders has 3 declared plus the
    // primary key alone, also 4.
    EXPECT_EQ(indexes.Count(), static_cast<Integer>(declared.size()) + (byId >= 0 ? 2 : 1));
    for (const std::string& item : declared) {
      const TIndex index = ParseIndex(item);
      // Searched by name, because the primary key and "@id" are in the same list and the position
      // of a declared index in it is not part of the declaration.
      const Integer found = indexes.IndexOf(index.Name);
      ASSERT_GE(found, 0) << index.Name;
      // The field list has to be the one declared column and nothing more; a second field in it
      // would make the texts differ.
      EXPECT_EQ(indexes[found]->Fields(), index.Column) << index.Name;
      // For ByFileAs of Contacts both lists must read "FileAs". For ByEntryID the case-insensitive
      // list must be empty, so an index that ignores case without being told to fails as well.
      EXPECT_EQ(indexes[found]->CaseInsFields(), index.NoCase ? index.Column : "") << index.Name;
      // Only "@id" is written with UNIQUE. A unique index on a column such as FolderId would
      // refuse the second row of a folder.
      EXPECT_FALSE(indexes[found]->Options().Contains(ixUnique)) << index.Name;
    }
    // Closed before the next table is looked at, so that no table checked here is still open when
    // the test goes on to drop one.
    table.Close();
  }
};

// The one place where TableText is held against a text written out by hand; the other tests see
// only what the text does to a database. Links is small, yet shows the comma rule, the counter
// clause with its two blanks, the key, "@id" and two plain indexes.
TEST_F(SchemaScriptTest, TheTextOfLinksIsWrittenAsTheProgramWritesIt) {
  EXPECT_EQ(TableText(SchemaTable("Links")),
            "CREATE TABLE Links (FromId SIGNEDINT32,ToId SIGNEDINT32,FromIdType SIGNEDINT32,ToIdType SIGNEDINT32,"
            "id  AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED),"
            "PRIMARY KEY PrimaryKey (id));CREATE UNIQUE INDEX @id ON Links (id);"
            "CREATE INDEX ByFromId ON Links (FromId);CREATE INDEX ByToId ON Links (ToId);");
}

// Goes through the life of a database in order: all tables created from nothing, each one read
// back, one dropped and added again, and finally a text run against a table that is there. Each
// step builds on the state the step before has left.
TEST_F(SchemaScriptTest, EveryTableTextCreatesItsTableAndAMissingOneIsAddedLater) {
  // The number of entries, from the array's size divided by that of one element. It ties the
  // literal 34 below to the array, so an entry added or lost shows up here first and not as a
  // puzzling count later.
  ASSERT_EQ(sizeof(kSchemaTables) / sizeof(kSchemaTables[0]), 34u);
  // All 34 are created only if the database held none of them, so this also confirms the empty
  // start.
  EXPECT_EQ(CreateMissingTables(), 34);
  // Counted in the database itself, so a table that was created without being declared would show.
  EXPECT_EQ(TableNames().size(), 34u);
  for (const TSchemaTable& table : kSchemaTables) CheckTable(table);

  // A database that lacks one table gets exactly that one on the next pass.
  NewQuery("DROP TABLE pop3UIDL").ExecSQL();
  // Confirms the drop by itself, so that a wrong count in the next line can only come from the
  // creating pass.
  EXPECT_FALSE(HasTable("pop3UIDL"));
  // The 33 tables still there are passed over by name and only pop3UIDL has its text run again.
  EXPECT_EQ(CreateMissingTables(), 1);
  EXPECT_EQ(TableNames().size(), 34u);
  // Columns and indexes are read back again, because the second creation has to bring "@id" and
  // ByMsgId along with the table and not just the table's name.
  CheckTable(SchemaTable("pop3UIDL"));
  // A table that exists is never created twice.
  TZDRQuery& again = NewQuery(TableText(SchemaTable("Links")));
  // The text goes straight to the query, past the HasTable test that CreateMissingTables makes, so
  // it is the engine that has to refuse it, and with this error number.
  RaisedZDRError([&] { again.ExecSQL(); }, 30247);
}

// The rows are posted without an id, so the values read back come from the counter the table text
// declares with INCREMENT 1.
TEST_F(SchemaScriptTest, RowsOfANewTableGetIdsCountingUpByOne) {
  NewQuery(TableText(SchemaTable("Links"))).ExecSQL();
  TZDRTable& links = NewTable(u"Links");
  links.Open();
  // FromId takes 3, 4 and 5. It marks the rows in the order they were added, so that each id can
  // be matched with the row it was given to.
  for (Integer from = 3; from < 6; ++from) {
    links.Append();
    links.FieldByName("FromId")->SetAsInteger(from);
    links.Post();
  }
  links.First();
  // The first id is read and not assumed; it only must not be negative. What the test fixes is the
  // distance: if the first row has id 1, the next two must have 2 and 3.
  const Integer first = links.FieldByName("id")->AsInteger();
  EXPECT_GE(first, 0);
  // Starts at 1 because row 0 supplied the base value. Both checks move together: at i = 2 the id
  // must be the first one plus 2 and FromId must be 5, which also shows that the rows come in the
  // order they were added.
  for (Integer i = 1; i < 3; ++i) {
    links.Next();
    EXPECT_EQ(links.FieldByName("id")->AsInteger(), first + i);
    EXPECT_EQ(links.FieldByName("FromId")->AsInteger(), 3 + i);
  }
  links.Close();
}

// The structure upgrade the program runs once per database, line by line
// as it builds it: back-quoted names, tabs, blanks inside and at the ends of
// the lines, each line ended by a line break.
std::string UpgradeScript() {
  // Three statements spread over several lines, two for EmailList and one for EmailAccounts. The
  // order matters to the test below: the changed types come first, then the added column, and a
  // failure in the second statement is told apart by its error.
  const char* lines[] = {
      "ALTER TABLE `EmailList` MODIFY( ",
      "\t`SentFrom` WideChar(100),",
      "  `SentTo` WideChar (100),",
      "\t`RawSentFrom` WideChar(100),",
      "  `RawSentTo` WideChar (100) ",
      ");",
      "ALTER TABLE `EmailList` ADD( ",
      "\t`Extract` WideChar(1000) ",
      ");",
      "ALTER TABLE `EmailAccounts` MODIFY( ",
      "\t`FromAddress` WideChar(100) ",
      ");",
  };
  std::string text;
  // Each line gets its break, the last one too, so the script ends in a line break after its final
  // semicolon and the parser has to accept that.
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

// Changes the structure of two tables that already hold a row and checks three things afterwards:
// the columns named in the script have their new type and size, the rest of the structure is as
// declared, and the rows still have their values.
TEST_F(SchemaScriptTest, TheStructureUpgradeWidensMailColumnsAndKeepsTheRows) {
  EXPECT_EQ(CreateMissingTables(), 34);
  {
    // The block keeps these two references apart from the ones of the same names below. Both
    // tables are closed within it, so neither is open when the script alters them.
    TZDRTable& list = NewTable(u"EmailList");
    list.Open();
    list.Append();
    // SentFrom and RawSentTo are among the columns the script changes, Subject is not. One row so
    // shows both a converted value and one that is merely carried over.
    list.FieldByName("SentFrom")->SetAsString("from@example.org");
    list.FieldByName("RawSentTo")->SetAsString("to@example.org");
    list.FieldByName("Subject")->SetAsString("hello");
    list.Post();
    list.Close();
    TZDRTable& accounts = NewTable(u"EmailAccounts");
    accounts.Open();
    accounts.Append();
    accounts.FieldByName("Name")->SetAsString("home");
    // FromAddress is declared with 128 characters and the script sets it to 100; this value fits
    // both sizes, so it has to come through whole.
    accounts.FieldByName("FromAddress")->SetAsString("me@example.org");
    accounts.Post();
    accounts.Close();
  }
  // The whole script is one query text and one ExecSQL. Nothing is raised here, so all three
  // statements have to parse and run.
  NewQuery(UpgradeScript()).ExecSQL();

  TZDRTable& list = NewTable(u"EmailList");
  list.Open();
  // Taken from the declaration and not written as a number, so the test follows a change of the
  // array. At present it is 28.
  const Integer columns = static_cast<Integer>(Split(SchemaTable("EmailList").Columns, ',').size());
  // One column more than declared: 29 with Extract. The ASSERT also guards the access by position
  // further down.
  ASSERT_EQ(list.AdvFieldDefs().GetCount(), columns + 1);
  for (const char* name : {"SentFrom", "SentTo", "RawSentFrom", "RawSentTo"}) {
    // Find gives a pointer, which is tested before it is used; the column name in the messages
    // tells which of the four passes failed.
    const TZDRAdvFieldDef* def = list.AdvFieldDefs().Find(AnsiToWide(name));
    ASSERT_NE(def, nullptr) << name;
    // The columns were declared as WIDESTRING (100), so the size stays and the type is what
    // changes.
    EXPECT_EQ(def->FieldType, aftWideChar) << name;
    EXPECT_EQ(def->Size, 100) << name;
  }
  // The old number of columns is the position of the first new one, counted from 0: 28 here. An
  // added column has to come after all the others, with the existing order untouched.
  const TZDRAdvFieldDef* extract = list.AdvFieldDefs().GetItem(columns);
  EXPECT_EQ(extract->Name, u"Extract");
  EXPECT_EQ(extract->FieldType, aftWideChar);
  EXPECT_EQ(extract->Size, 1000);
  // The indexes on the changed columns came through the rebuild.
  EXPECT_GE(list.IndexDefs().IndexOf("ByRawSentFrom"), 0);
  EXPECT_GE(list.IndexDefs().IndexOf("ByRawSentTo"), 0);
  list.First();
  // The row has to be there after the change; without one there would be nothing to read in the
  // lines below.
  ASSERT_FALSE(list.Eof());
  // These two columns are now of the WideChar type, whose values can come back filled up with
  // blanks to the full width, so trailing blanks are cut off before comparing. Subject kept its
  // type and is compared exactly as it is.
  EXPECT_EQ(TrimRight(list.FieldByName("SentFrom")->AsString()), "from@example.org");
  EXPECT_EQ(TrimRight(list.FieldByName("RawSentTo")->AsString()), "to@example.org");
  EXPECT_EQ(list.FieldByName("Subject")->AsString(), "hello");
  // A row older than the column has no value for it, and has to read as null and not as an empty
  // text.
  EXPECT_TRUE(list.FieldByName("Extract")->IsNull());
  list.Close();

  TZDRTable& accounts = NewTable(u"EmailAccounts");
  accounts.Open();
  const TZDRAdvFieldDef* from = accounts.AdvFieldDefs().Find(u"FromAddress");
  ASSERT_NE(from, nullptr);
  // FromAddress changes in both respects: from the type WIDESTRING stands for to WideChar, and
  // from size 128 to 100.
  EXPECT_EQ(from->FieldType, aftWideChar);
  EXPECT_EQ(from->Size, 100);
  // Every other column keeps its setting, the counter its bound.
  const TZDRAdvFieldDef* replyTo = accounts.AdvFieldDefs().Find(u"ReplyTo");
  ASSERT_NE(replyTo, nullptr);
  // ReplyTo is declared just like FromAddress but is not named in the script. Its old type and
  // size show that MODIFY reached only the column it names.
  EXPECT_EQ(replyTo->FieldType, aftWideVarchar);
  EXPECT_EQ(replyTo->Size, 128);
  const TZDRAdvFieldDef* id = accounts.AdvFieldDefs().Find(u"id");
  ASSERT_NE(id, nullptr);
  // EmailAccounts is one of the two tables with a bounded counter. A bound lost in the change
  // would not show in the rows, so it is read from the definition.
  EXPECT_EQ(id->AutoIncMaxValue, 2147483647);
  accounts.First();
  // As with EmailList, the row must have survived before its value can be compared.
  ASSERT_FALSE(accounts.Eof());
  EXPECT_EQ(TrimRight(accounts.FieldByName("FromAddress")->AsString()), "me@example.org");
  accounts.Close();

  // A second run finds Extract there already and stops at that statement.
  const AnsiString message = RaisedZDRError([&] { NewQuery(UpgradeScript()).ExecSQL(); }, 30265);
  // The number alone would not say which field was meant, so the text must name Extract. On a
  // failure the whole message is printed.
  EXPECT_NE(message.find("Field by name 'Extract' already exists"), AnsiString::npos) << message;
}

// The table is created as "EMailRules" and then asked for as "EmailRules", which differs in the
// case of one letter. Both the search for the name and the opening of the table have to find it.
// SchemaTable compares exactly, so it is given the declared spelling.
TEST_F(SchemaScriptTest, MailRulesAreFoundWithoutRegardToCase) {
  NewQuery(TableText(SchemaTable("EMailRules"))).ExecSQL();
  EXPECT_TRUE(HasTable("EmailRules"));
  TZDRTable& rules = NewTable(u"EmailRules");
  rules.Open();
  // Fields are there only if the table's structure was really read under the other spelling, so
  // this goes further than the name being found.
  EXPECT_GT(rules.FieldCount(), 0);
  rules.Close();
}

}  // namespace
