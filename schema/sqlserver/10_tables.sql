-- The membership database on SQL Server: the same tables and columns as the embedded database
-- (schema/10_tables.sql). Create the database with SQL Server's default collation
-- SQL_Latin1_General_CP1_CI_AS (texts compared without regard to letter case, with regard to
-- accents), which every text column takes. The component sends its T-SQL unchanged. The fourteen
-- report procedures are in 20_procedures.sql beside this file (the one source every engine uses).

-- Contacts ---------------------------------------------------------------------------------------

CREATE TABLE location (
  location_ref int IDENTITY(1,1) PRIMARY KEY,
  display_name varchar(255),
  building_number varchar(50),
  building_name varchar(255),
  address1 varchar(255),
  address2 varchar(255),
  address3 varchar(255),
  town varchar(100),
  county varchar(100),
  postcode varchar(20),
  country varchar(100),
  country_ref int,
  region1 int,
  region2 smallint
);

CREATE TABLE individual_loc (
  ind_loc_ref int IDENTITY(1,1) PRIMARY KEY,
  individual_ref int,
  location_ref int,
  type int,
  differentiator varchar(255),
  valid_from datetime,
  valid_to datetime,
  main_location char(1),
  edit_link int,
  comments varchar(2000)
);
CREATE INDEX individual_loc_owner ON individual_loc (individual_ref);
CREATE INDEX individual_loc_location ON individual_loc (location_ref);

CREATE TABLE organisation_loc (
  org_loc_ref int IDENTITY(1,1) PRIMARY KEY,
  organisation_ref int,
  location_ref int,
  type int,
  differentiator varchar(255),
  valid_from datetime,
  valid_to datetime,
  main_location char(1),
  edit_link int,
  comments varchar(2000)
);
CREATE INDEX organisation_loc_owner ON organisation_loc (organisation_ref);
CREATE INDEX organisation_loc_location ON organisation_loc (location_ref);

CREATE TABLE contact_loc (
  cont_loc_ref int IDENTITY(1,1) PRIMARY KEY,
  contact_ref int,
  location_ref int,
  type int,
  differentiator varchar(255),
  valid_from datetime,
  valid_to datetime,
  main_location char(1),
  edit_link int,
  comments varchar(2000)
);
CREATE INDEX contact_loc_owner ON contact_loc (contact_ref);
CREATE INDEX contact_loc_location ON contact_loc (location_ref);

CREATE TABLE member (
  member_ref int IDENTITY(1,1) PRIMARY KEY,
  individual_ref int,
  organisation_ref int,
  account_name varchar(255),
  receipt_location int,
  invoice_location int
);
CREATE INDEX member_individual ON member (individual_ref);
CREATE INDEX member_organisation ON member (organisation_ref);

CREATE TABLE individual (
  individual_ref int IDENTITY(1,1) PRIMARY KEY,
  individual_status int,
  title varchar(50),
  forenames varchar(100),
  surname varchar(100),
  previous_surname varchar(100),
  initials varchar(20),
  honours varchar(100),
  known_as varchar(100),
  salutation varchar(255),
  label_name varchar(255),
  date_of_birth datetime,
  gender char(1),
  comments varchar(2000),
  overseas varchar(10),
  exclude_direct_m varchar(10),
  type int,
  ni_number varchar(20)
);

CREATE TABLE organisation (
  organisation_ref int IDENTITY(1,1) PRIMARY KEY,
  type int,
  company_name varchar(255),
  trading_as varchar(255),
  label_name varchar(255),
  overseas char(1),
  head_office char(1),
  exclude_direct_m char(1),
  comments varchar(2000),
  status int
);

CREATE TABLE contact (
  contact_ref int IDENTITY(1,1) PRIMARY KEY,
  organisation_ref int,
  individual_ref int,
  job_title varchar(255),
  display_name varchar(255),
  contact_status int,
  type int,
  valid_from datetime,
  valid_to datetime,
  main_contact char(1),
  main_organisation char(1),
  exclude_direct_m char(1),
  rank smallint
);
CREATE INDEX contact_organisation ON contact (organisation_ref);
CREATE INDEX contact_individual ON contact (individual_ref);

CREATE TABLE telephone (
  telephone_ref int IDENTITY(1,1) PRIMARY KEY,
  individual_ref int,
  organisation_ref int,
  Contact_Ref int,
  type int,
  std_code varchar(20),
  number varchar(50),
  extension varchar(20),
  main_number char(1),
  comments varchar(2000),
  valid_from datetime,
  valid_to datetime
);

CREATE TABLE email (
  email_ref int IDENTITY(1,1) PRIMARY KEY,
  individual_ref int,
  organisation_ref int,
  email_address varchar(255),
  type int
);

CREATE TABLE lookup_type (
  lookup_type_ref int IDENTITY(1,1) PRIMARY KEY,
  lookup_type_code varchar(20),
  description varchar(255)
);

CREATE TABLE lookup (
  lookup_ref int IDENTITY(1,1) PRIMARY KEY,
  lookup_type_ref int,
  lookup_code varchar(50),
  lookup_full_desc varchar(255),
  valid_to datetime
);

CREATE TABLE app_profile (
  section varchar(100) NOT NULL,
  entry varchar(100) NOT NULL,
  value varchar(1000),
  PRIMARY KEY (section, entry)
);

-- Site settings and wording ----------------------------------------------------------------------

CREATE TABLE web_config (
  global_config varchar(100) NOT NULL PRIMARY KEY,
  setting varchar(1000)
);

CREATE TABLE web_text (
  web_text_ref int IDENTITY(1,1) PRIMARY KEY,
  web_text_area varchar(50),
  web_text_label varchar(255),
  text_id int,
  web_text varchar(4000)
);
CREATE INDEX web_text_label_index ON web_text (web_text_area, web_text_label, text_id);

-- Mail merge -------------------------------------------------------------------------------------

CREATE TABLE web_mailmerge (
  web_mailmerge_ref int IDENTITY(1,1) PRIMARY KEY,
  merge_field varchar(100),
  merge_description varchar(255),
  merge_sql varchar(4000)
);

CREATE TABLE web_mailmerge_permission (
  web_mailmerge_ref int NOT NULL,
  web_mailmerge_group_ref int NOT NULL,
  PRIMARY KEY (web_mailmerge_ref, web_mailmerge_group_ref)
);

-- CPD --------------------------------------------------------------------------------------------

CREATE TABLE cpd_programme (
  programme_ref int IDENTITY(1,1) PRIMARY KEY,
  description varchar(255),
  unit int
);

CREATE TABLE ind_programme (
  ind_prog_ref int IDENTITY(1,1) PRIMARY KEY,
  individual_ref int,
  programme_ref int,
  value decimal(10,2),
  start_date datetime,
  end_date datetime,
  status int,
  grade_ref int
);

CREATE TABLE cpd_grade (
  grade_ref int IDENTITY(1,1) PRIMARY KEY,
  grade_lookup_ref int
);

CREATE TABLE ind_period (
  ind_period_ref int IDENTITY(1,1) PRIMARY KEY,
  ind_prog_ref int,
  period_ref int,
  value decimal(10,2),
  start_date datetime,
  end_date datetime,
  grade_ref int
);

CREATE TABLE cpd_period (
  period_ref int IDENTITY(1,1) PRIMARY KEY,
  description varchar(255)
);

CREATE TABLE ind_cpd (
  ind_CPD_ref int IDENTITY(1,1) PRIMARY KEY,
  ind_period_ref int,
  course_ref int,
  value decimal(10,2),
  detail varchar(2000),
  start_date datetime,
  end_date datetime
);

CREATE TABLE cpd_course (
  course_ref int IDENTITY(1,1) PRIMARY KEY,
  description varchar(255)
);

CREATE TABLE cpd_source (
  ind_cpd_ref int,
  object_ref int
);

CREATE TABLE cpd_object (
  object_ref int IDENTITY(1,1) PRIMARY KEY,
  description varchar(255)
);

-- Reports (reached through the stored procedures only) -------------------------------------------

CREATE TABLE Report (
  Report_REF int IDENTITY(1,1) PRIMARY KEY,
  ReportName varchar(255),
  ReportFileNameOld varchar(255),
  ReportFileNameNew varchar(255),
  ReportStatus int,
  ASPFileNameNew varchar(255),
  ContextUser varchar(255)
);

CREATE TABLE ReportPageInstance (
  ReportPageInstance_Ref int IDENTITY(1,1) PRIMARY KEY,
  Report_REF int,
  PageName varchar(255),
  PageReport_REF int,
  PageReportStatus int DEFAULT 1,
  ContextUser varchar(255)
);
CREATE INDEX ReportPageInstance_report ON ReportPageInstance (Report_REF);

CREATE TABLE ReportParameterDefinition (
  ReportParameterDefinition_REF int IDENTITY(1,1) PRIMARY KEY,
  Report_REF int,
  ParameterPassName varchar(255),
  ParameterName varchar(255),
  ParameterDefaultValue varchar(4000),
  ParameterValueType int,
  ParameterOrder smallint,
  ParameterPrompt varchar(255)
);
CREATE INDEX ReportParameterDefinition_report ON ReportParameterDefinition (Report_REF);

CREATE TABLE ReportParameter (
  ReportParameter_REF int IDENTITY(1,1) PRIMARY KEY,
  ParameterName varchar(255),
  ParameterValue varchar(4000),
  ParameterPrompt varchar(255),
  ParameterUserDefined bit,
  ParameterValueType int,
  ParameterContextRef varchar(255),
  ParameterPublic bit
);

CREATE TABLE ReportPageInstanceParameter (
  ReportPageInstance_Ref int NOT NULL,
  ReportParameterDefinition_REF int NOT NULL,
  ReportParameter_REF int,
  UserContext varchar(255),
  PRIMARY KEY (ReportPageInstance_Ref, ReportParameterDefinition_REF)
);
