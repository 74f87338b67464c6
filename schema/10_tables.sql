-- The membership database of the embedded engine. Columns carry SQL Server type names (the
-- information_schema.columns view answers them); text columns compare without regard to letter
-- case, as SQL Server's default collation does; an INTEGER PRIMARY KEY is an identity key (one
-- more than the highest key when an insert does not give it). Datetime columns hold ISO text
-- 'YYYY-MM-DD HH:MM:SS.mmm'.

-- Contacts ---------------------------------------------------------------------------------------

CREATE TABLE location (
  location_ref INTEGER PRIMARY KEY,
  display_name varchar(255) COLLATE NOCASE,
  building_number varchar(50) COLLATE NOCASE,
  building_name varchar(255) COLLATE NOCASE,
  address1 varchar(255) COLLATE NOCASE,
  address2 varchar(255) COLLATE NOCASE,
  address3 varchar(255) COLLATE NOCASE,
  town varchar(100) COLLATE NOCASE,
  county varchar(100) COLLATE NOCASE,
  postcode varchar(20) COLLATE NOCASE,
  country varchar(100) COLLATE NOCASE,
  country_ref int,
  region1 int,
  region2 smallint
);

CREATE TABLE individual_loc (
  ind_loc_ref INTEGER PRIMARY KEY,
  individual_ref int,
  location_ref int,
  type int,
  differentiator varchar(255) COLLATE NOCASE,
  valid_from datetime,
  valid_to datetime,
  main_location char(1) COLLATE NOCASE,
  edit_link int,
  comments varchar(2000) COLLATE NOCASE
);
CREATE INDEX individual_loc_owner ON individual_loc (individual_ref);
CREATE INDEX individual_loc_location ON individual_loc (location_ref);

CREATE TABLE organisation_loc (
  org_loc_ref INTEGER PRIMARY KEY,
  organisation_ref int,
  location_ref int,
  type int,
  differentiator varchar(255) COLLATE NOCASE,
  valid_from datetime,
  valid_to datetime,
  main_location char(1) COLLATE NOCASE,
  edit_link int,
  comments varchar(2000) COLLATE NOCASE
);
CREATE INDEX organisation_loc_owner ON organisation_loc (organisation_ref);
CREATE INDEX organisation_loc_location ON organisation_loc (location_ref);

CREATE TABLE contact_loc (
  cont_loc_ref INTEGER PRIMARY KEY,
  contact_ref int,
  location_ref int,
  type int,
  differentiator varchar(255) COLLATE NOCASE,
  valid_from datetime,
  valid_to datetime,
  main_location char(1) COLLATE NOCASE,
  edit_link int,
  comments varchar(2000) COLLATE NOCASE
);
CREATE INDEX contact_loc_owner ON contact_loc (contact_ref);
CREATE INDEX contact_loc_location ON contact_loc (location_ref);

CREATE TABLE member (
  member_ref INTEGER PRIMARY KEY,
  individual_ref int,
  organisation_ref int,
  account_name varchar(255) COLLATE NOCASE,
  receipt_location int,
  invoice_location int
);
CREATE INDEX member_individual ON member (individual_ref);
CREATE INDEX member_organisation ON member (organisation_ref);

CREATE TABLE individual (
  individual_ref INTEGER PRIMARY KEY,
  individual_status int,
  title varchar(50) COLLATE NOCASE,
  forenames varchar(100) COLLATE NOCASE,
  surname varchar(100) COLLATE NOCASE,
  previous_surname varchar(100) COLLATE NOCASE,
  initials varchar(20) COLLATE NOCASE,
  honours varchar(100) COLLATE NOCASE,
  known_as varchar(100) COLLATE NOCASE,
  salutation varchar(255) COLLATE NOCASE,
  label_name varchar(255) COLLATE NOCASE,
  date_of_birth datetime,
  gender char(1) COLLATE NOCASE,
  comments varchar(2000) COLLATE NOCASE,
  overseas varchar(10) COLLATE NOCASE,
  exclude_direct_m varchar(10) COLLATE NOCASE,
  type int,
  ni_number varchar(20) COLLATE NOCASE
);

CREATE TABLE organisation (
  organisation_ref INTEGER PRIMARY KEY,
  type int,
  company_name varchar(255) COLLATE NOCASE,
  trading_as varchar(255) COLLATE NOCASE,
  label_name varchar(255) COLLATE NOCASE,
  overseas char(1) COLLATE NOCASE,
  head_office char(1) COLLATE NOCASE,
  exclude_direct_m char(1) COLLATE NOCASE,
  comments varchar(2000) COLLATE NOCASE,
  status int
);

CREATE TABLE contact (
  contact_ref INTEGER PRIMARY KEY,
  organisation_ref int,
  individual_ref int,
  job_title varchar(255) COLLATE NOCASE,
  display_name varchar(255) COLLATE NOCASE,
  contact_status int,
  type int,
  valid_from datetime,
  valid_to datetime,
  main_contact char(1) COLLATE NOCASE,
  main_organisation char(1) COLLATE NOCASE,
  exclude_direct_m char(1) COLLATE NOCASE,
  rank smallint
);
CREATE INDEX contact_organisation ON contact (organisation_ref);
CREATE INDEX contact_individual ON contact (individual_ref);

CREATE TABLE telephone (
  telephone_ref INTEGER PRIMARY KEY,
  individual_ref int,
  organisation_ref int,
  Contact_Ref int,
  type int,
  std_code varchar(20) COLLATE NOCASE,
  number varchar(50) COLLATE NOCASE,
  extension varchar(20) COLLATE NOCASE,
  main_number char(1) COLLATE NOCASE,
  comments varchar(2000) COLLATE NOCASE,
  valid_from datetime,
  valid_to datetime
);

CREATE TABLE email (
  email_ref INTEGER PRIMARY KEY,
  individual_ref int,
  organisation_ref int,
  email_address varchar(255) COLLATE NOCASE,
  type int
);

CREATE TABLE lookup_type (
  lookup_type_ref INTEGER PRIMARY KEY,
  lookup_type_code varchar(20) COLLATE NOCASE,
  description varchar(255) COLLATE NOCASE
);

CREATE TABLE lookup (
  lookup_ref INTEGER PRIMARY KEY,
  lookup_type_ref int,
  lookup_code varchar(50) COLLATE NOCASE,
  lookup_full_desc varchar(255) COLLATE NOCASE,
  valid_to datetime
);

CREATE TABLE app_profile (
  section varchar(100) COLLATE NOCASE NOT NULL,
  entry varchar(100) COLLATE NOCASE NOT NULL,
  value varchar(1000) COLLATE NOCASE,
  PRIMARY KEY (section, entry)
);

-- Site settings and wording ----------------------------------------------------------------------

CREATE TABLE web_config (
  global_config varchar(100) COLLATE NOCASE NOT NULL PRIMARY KEY,
  setting varchar(1000) COLLATE NOCASE
);

CREATE TABLE web_text (
  web_text_ref INTEGER PRIMARY KEY,
  web_text_area varchar(50) COLLATE NOCASE,
  web_text_label varchar(255) COLLATE NOCASE,
  text_id int,
  web_text varchar(4000) COLLATE NOCASE
);
CREATE INDEX web_text_label_index ON web_text (web_text_area, web_text_label, text_id);

-- Mail merge -------------------------------------------------------------------------------------

CREATE TABLE web_mailmerge (
  web_mailmerge_ref INTEGER PRIMARY KEY,
  merge_field varchar(100) COLLATE NOCASE,
  merge_description varchar(255) COLLATE NOCASE,
  merge_sql varchar(4000) COLLATE NOCASE
);

CREATE TABLE web_mailmerge_permission (
  web_mailmerge_ref int NOT NULL,
  web_mailmerge_group_ref int NOT NULL,
  PRIMARY KEY (web_mailmerge_ref, web_mailmerge_group_ref)
);

-- CPD --------------------------------------------------------------------------------------------

CREATE TABLE cpd_programme (
  programme_ref INTEGER PRIMARY KEY,
  description varchar(255) COLLATE NOCASE,
  unit int
);

CREATE TABLE ind_programme (
  ind_prog_ref INTEGER PRIMARY KEY,
  individual_ref int,
  programme_ref int,
  value decimal(10,2),
  start_date datetime,
  end_date datetime,
  status int,
  grade_ref int
);

CREATE TABLE cpd_grade (
  grade_ref INTEGER PRIMARY KEY,
  grade_lookup_ref int
);

CREATE TABLE ind_period (
  ind_period_ref INTEGER PRIMARY KEY,
  ind_prog_ref int,
  period_ref int,
  value decimal(10,2),
  start_date datetime,
  end_date datetime,
  grade_ref int
);

CREATE TABLE cpd_period (
  period_ref INTEGER PRIMARY KEY,
  description varchar(255) COLLATE NOCASE
);

CREATE TABLE ind_cpd (
  ind_CPD_ref INTEGER PRIMARY KEY,
  ind_period_ref int,
  course_ref int,
  value decimal(10,2),
  detail varchar(2000) COLLATE NOCASE,
  start_date datetime,
  end_date datetime
);

CREATE TABLE cpd_course (
  course_ref INTEGER PRIMARY KEY,
  description varchar(255) COLLATE NOCASE
);

CREATE TABLE cpd_source (
  ind_cpd_ref int,
  object_ref int
);

CREATE TABLE cpd_object (
  object_ref INTEGER PRIMARY KEY,
  description varchar(255) COLLATE NOCASE
);
-- A CPD statement reads one programme's periods, their activities and the activities' sources.
CREATE INDEX ind_period_programme ON ind_period (ind_prog_ref);
CREATE INDEX ind_cpd_period ON ind_cpd (ind_period_ref);
CREATE INDEX cpd_source_activity ON cpd_source (ind_cpd_ref);

-- Reports (reached through the stored procedures only) -------------------------------------------

CREATE TABLE Report (
  Report_REF INTEGER PRIMARY KEY,
  ReportName varchar(255) COLLATE NOCASE,
  ReportFileNameOld varchar(255) COLLATE NOCASE,
  ReportFileNameNew varchar(255) COLLATE NOCASE,
  ReportStatus int,
  ASPFileNameNew varchar(255) COLLATE NOCASE,
  ContextUser varchar(255) COLLATE NOCASE
);

CREATE TABLE ReportPageInstance (
  ReportPageInstance_Ref INTEGER PRIMARY KEY,
  Report_REF int,
  PageName varchar(255) COLLATE NOCASE,
  PageReport_REF int,
  PageReportStatus int DEFAULT 1,
  ContextUser varchar(255) COLLATE NOCASE
);
CREATE INDEX ReportPageInstance_report ON ReportPageInstance (Report_REF);

CREATE TABLE ReportParameterDefinition (
  ReportParameterDefinition_REF INTEGER PRIMARY KEY,
  Report_REF int,
  ParameterPassName varchar(255) COLLATE NOCASE,
  ParameterName varchar(255) COLLATE NOCASE,
  ParameterDefaultValue varchar(4000) COLLATE NOCASE,
  ParameterValueType int,
  ParameterOrder smallint,
  ParameterPrompt varchar(255) COLLATE NOCASE
);
CREATE INDEX ReportParameterDefinition_report ON ReportParameterDefinition (Report_REF);

CREATE TABLE ReportParameter (
  ReportParameter_REF INTEGER PRIMARY KEY,
  ParameterName varchar(255) COLLATE NOCASE,
  ParameterValue varchar(4000) COLLATE NOCASE,
  ParameterPrompt varchar(255) COLLATE NOCASE,
  ParameterUserDefined bit,
  ParameterValueType int,
  ParameterContextRef varchar(255) COLLATE NOCASE,
  ParameterPublic bit
);

CREATE TABLE ReportPageInstanceParameter (
  ReportPageInstance_Ref int NOT NULL,
  ReportParameterDefinition_REF int NOT NULL,
  ReportParameter_REF int,
  UserContext varchar(255) COLLATE NOCASE,
  PRIMARY KEY (ReportPageInstance_Ref, ReportParameterDefinition_REF)
);

-- The engine's catalogue -------------------------------------------------------------------------

-- Stored procedures: name, declared parameter list ("@ReportRef int, @PageName varchar(255)")
-- and body (statements with @name parameters and RETURN), as a database administrator edits them.
CREATE TABLE sys_procedures (
  name varchar(128) COLLATE NOCASE NOT NULL PRIMARY KEY,
  parameters varchar(4000),
  body text NOT NULL
);

-- information_schema.columns with SQL Server type names (INTEGER PRIMARY KEY is an int identity).
CREATE VIEW information_schema_columns AS
SELECT m.name COLLATE NOCASE AS table_name,
       p.name COLLATE NOCASE AS column_name,
       CASE WHEN lower(p.type) = 'integer' THEN 'int'
            WHEN instr(p.type, '(') > 0 THEN lower(trim(substr(p.type, 1, instr(p.type, '(') - 1)))
            ELSE lower(trim(p.type)) END AS data_type,
       p.cid + 1 AS ordinal_position,
       CASE WHEN p."notnull" THEN 'NO' ELSE 'YES' END AS is_nullable,
       CASE WHEN instr(p.type, '(') > 0 AND lower(p.type) LIKE '%char(%'
            THEN CAST(substr(p.type, instr(p.type, '(') + 1) AS INTEGER) END AS character_maximum_length
FROM sqlite_master m JOIN pragma_table_info(m.name) p
WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite%' AND m.name <> 'sys_procedures';
