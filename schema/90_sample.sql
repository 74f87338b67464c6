-- Sample data of the demonstration site (loaded only when asked for).

INSERT INTO lookup_type (lookup_type_ref, lookup_type_code, description) VALUES
  (1, 'CTRY', 'Countries'), (2, 'TELT', 'Telephone types'), (3, 'EMLT', 'E-mail types'),
  (4, 'ADDT', 'Address types'), (5, 'CPDS', 'CPD statuses'), (6, 'GRAD', 'CPD grades'), (7, 'UNIT', 'CPD units');

INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc, valid_to) VALUES
  (1, 1, 'UK', 'United Kingdom', NULL),
  (2, 1, 'IE', 'Ireland', NULL),
  (3, 1, 'FR', 'France', NULL),
  (4, 1, 'DE', 'Germany', NULL),
  (5, 1, 'US', 'United States', NULL),
  (6, 1, 'YU', 'Yugoslavia', '1992-04-27 00:00:00.000'),
  (10, 2, 'TEL', 'Telephone', NULL),
  (11, 2, 'MOB', 'Mobile', NULL),
  (12, 2, 'FAX', 'Fax', NULL),
  (20, 3, 'EML', 'E-mail', NULL),
  (21, 3, 'WWW', 'Web site', NULL),
  (30, 4, 'HOME', 'Home', NULL),
  (31, 4, 'WORK', 'Work', NULL),
  (32, 4, 'INV', 'Invoice', NULL),
  (40, 5, 'ACT', 'Active', NULL),
  (41, 5, 'CMP', 'Completed', NULL),
  (50, 6, 'MEM', 'Member', NULL),
  (51, 6, 'FEL', 'Fellow', NULL),
  (60, 7, 'HRS', 'Hours', NULL);

INSERT INTO app_profile (section, entry, value) VALUES
  ('LabelName', 'Salutation', 'Dear <Title> <Surname>'),
  ('LabelName', 'KnownAs', '<Forename1>'),
  ('LabelName', 'Label', '<Title> <Initials> <Surname> <Honours>');

INSERT INTO web_config (global_config, setting) VALUES
  ('globalShowLabel', 'False'),
  ('globalLabelsMyIPOnly', 'False'),
  ('globalLablesIPAddress', '127.0.0.1'),
  ('globalEnablePaf', 'False'),
  ('globalDisplayAsReadOnly', '1'),
  ('globalNewUpdate', '3'),
  ('globalLocationUpdate_30', '1'),
  ('globalTelNoDisp', '1'),
  ('globalEmailUpd', '1'),
  ('globalTeleUpd', '1');

INSERT INTO web_text (web_text_area, web_text_label, text_id, web_text) VALUES
  ('General', 'Email', 1, 'E-mail address:'),
  ('General', 'Town', 1, 'Town or city:'),
  ('General', 'Postcode', 1, 'Postcode:'),
  ('General', 'Country', 1, 'Country:'),
  ('General', 'Salutation', 1, 'Dear:'),
  ('Lookup', '30', 1, 'Home address'),
  ('MailMerge', '[FORENAME]', 1, 'Forename of the member');

-- One individual with a home address, an organisation with an office, the individual as a
-- contact of the organisation, and the member accounts of both.
INSERT INTO location (location_ref, display_name, building_number, building_name, address1, address2, address3,
                      town, county, postcode, country, country_ref, region1, region2) VALUES
  (1, '12 Moor Lane, Brenmoor, North Yorkshire', '12', NULL, 'Moor Lane', NULL, NULL, 'Brenmoor',
   'North Yorkshire', 'BR1 2AB', 'United Kingdom', 1, NULL, NULL),
  (2, 'Beck House, Harrogate, North Yorkshire', NULL, 'Beck House', '3 Station Parade', NULL, NULL,
   'Harrogate', 'North Yorkshire', 'HG1 1AA', 'United Kingdom', 1, NULL, NULL);

INSERT INTO individual (individual_ref, individual_status, title, forenames, surname, previous_surname, initials,
                        honours, known_as, salutation, label_name, date_of_birth, gender, comments, overseas,
                        exclude_direct_m, type, ni_number) VALUES
  (1, NULL, 'Mrs', 'Margaret Anne', 'O''Neill', NULL, 'M A', 'BSc', 'Margaret', 'Dear Mrs O''Neill',
   'Mrs M A O''Neill BSc', '1971-05-14 00:00:00.000', 'F', NULL, NULL, NULL, NULL, NULL);

INSERT INTO organisation (organisation_ref, type, company_name, trading_as, label_name, overseas, head_office,
                          exclude_direct_m, comments, status) VALUES
  (1, NULL, 'Brenmoor Surveying Ltd', 'Brenmoor Surveying', 'Brenmoor Surveying Ltd', NULL, 'Y', NULL, NULL, NULL);

INSERT INTO contact (contact_ref, organisation_ref, individual_ref, job_title, display_name, contact_status, type,
                     valid_from, valid_to, main_contact, main_organisation, exclude_direct_m, rank) VALUES
  (1, 1, 1, 'Senior Surveyor', 'Mrs M A O''Neill BSc', NULL, NULL, '2020-01-06 09:00:00.000', NULL, 'Y', 'Y', 'N', 0);

INSERT INTO member (member_ref, individual_ref, organisation_ref, account_name, receipt_location, invoice_location) VALUES
  (1, 1, NULL, 'Mrs M A O''Neill BSc', 1, 1),
  (2, NULL, 1, 'Brenmoor Surveying Ltd', 2, 2);

INSERT INTO individual_loc (ind_loc_ref, individual_ref, location_ref, type, differentiator, valid_from, valid_to,
                            main_location, edit_link, comments) VALUES
  (1, 1, 1, 30, '', '2020-01-06 09:00:00.000', NULL, 'Y', 1, NULL);
INSERT INTO organisation_loc (org_loc_ref, organisation_ref, location_ref, type, differentiator, valid_from, valid_to,
                              main_location, edit_link, comments) VALUES
  (1, 1, 2, 31, 'Head office', '2020-01-06 09:00:00.000', NULL, 'Y', 1, NULL);
INSERT INTO contact_loc (cont_loc_ref, contact_ref, location_ref, type, differentiator, valid_from, valid_to,
                         main_location, edit_link, comments) VALUES
  (1, 1, 2, 31, 'Head office', '2020-01-06 09:00:00.000', NULL, 'Y', 0, NULL);

INSERT INTO telephone (telephone_ref, individual_ref, organisation_ref, Contact_Ref, type, std_code, number, extension,
                       main_number, comments, valid_from, valid_to) VALUES
  (1, 1, NULL, NULL, 10, '01423', '500600', NULL, 'Y', NULL, '2020-01-06 09:00:00.000', NULL),
  (2, NULL, 1, NULL, 10, '01423', '500700', '21', 'Y', NULL, '2020-01-06 09:00:00.000', NULL),
  (3, NULL, 1, NULL, 12, '01423', '500701', NULL, 'Y', NULL, '2020-01-06 09:00:00.000', NULL);

INSERT INTO email (email_ref, individual_ref, organisation_ref, email_address, type) VALUES
  (1, 1, NULL, 'margaret.oneill@example.org', 20),
  (2, NULL, 1, 'office@brenmoor-surveying.example', 20),
  (3, NULL, 1, 'www.brenmoor-surveying.example', 21);

-- A report with three parameter definitions and one page instance holding saved values.
INSERT INTO Report (Report_REF, ReportName, ReportFileNameOld, ReportFileNameNew, ReportStatus, ASPFileNameNew, ContextUser)
  VALUES (1, 'Members by town', 'members_by_town.rpt', '/Membership/MembersByTown', 1, 'ReportRender.asp', 'admin');

INSERT INTO ReportParameterDefinition (ReportParameterDefinition_REF, Report_REF, ParameterPassName, ParameterName,
                                       ParameterDefaultValue, ParameterValueType, ParameterOrder, ParameterPrompt) VALUES
  (1, 1, 'pTown', 'Town', 'Brenmoor', 3, 1, 'Town'),
  (2, 1, 'pFrom', 'JoinedFrom', '01/01/2020', 6, 2, 'Joined from'),
  (3, 1, 'pActive', 'ActiveOnly', 'True', 4, 3, 'Active members only');

INSERT INTO ReportPageInstance (ReportPageInstance_Ref, Report_REF, PageName, PageReport_REF, PageReportStatus, ContextUser)
  VALUES (1, 1, 'members.asp', 1, 1, 'admin');

INSERT INTO ReportParameter (ReportParameter_REF, ParameterName, ParameterValue, ParameterPrompt, ParameterUserDefined,
                             ParameterValueType, ParameterContextRef, ParameterPublic) VALUES
  (1, 'Town', 'Harrogate', 'Town', 1, 3, 'admin', 1),
  (2, 'ActiveOnly', 'False', 'Active members only', 0, 4, 'admin', 0);

INSERT INTO ReportPageInstanceParameter (ReportPageInstance_Ref, ReportParameterDefinition_REF, ReportParameter_REF, UserContext)
  VALUES (1, 1, 1, 'admin'), (1, 3, 2, 'admin');

-- Merge fields for user group 1; [/MEM] stands for the recipient's member number.
INSERT INTO web_mailmerge (web_mailmerge_ref, merge_field, merge_description, merge_sql) VALUES
  (1, '[FORENAME]', 'Forename', 'SELECT i.forenames FROM member m JOIN individual i ON i.individual_ref = m.individual_ref WHERE m.member_ref = [/MEM]'),
  (2, '[FULLNAME]', 'Full name', 'SELECT i.title + '' '' + i.forenames + '' '' + i.surname FROM member m JOIN individual i ON i.individual_ref = m.individual_ref WHERE m.member_ref = [/MEM]'),
  (3, '[ACCOUNT]', 'Account name', 'SELECT account_name FROM member WHERE member_ref = [/MEM]'),
  (4, '[MEMBERNO]', 'Member number', 'SELECT member_ref FROM member WHERE member_ref = [/MEM]');

INSERT INTO web_mailmerge_permission (web_mailmerge_ref, web_mailmerge_group_ref) VALUES
  (1, 1), (2, 1), (3, 1), (4, 1), (3, 2);

-- A CPD programme of the individual with two periods and three activities.
INSERT INTO cpd_programme (programme_ref, description, unit) VALUES (1, 'Continuing Professional Development', 60);
INSERT INTO cpd_grade (grade_ref, grade_lookup_ref) VALUES (1, 50), (2, 51);
INSERT INTO ind_programme (ind_prog_ref, individual_ref, programme_ref, value, start_date, end_date, status, grade_ref)
  VALUES (1, 1, 1, 42, '2024-01-01 00:00:00.000', '2025-12-31 00:00:00.000', 40, 1);
INSERT INTO cpd_period (period_ref, description) VALUES (1, 'Year 2024'), (2, 'Year 2025');
INSERT INTO ind_period (ind_period_ref, ind_prog_ref, period_ref, value, start_date, end_date, grade_ref) VALUES
  (1, 1, 1, 20, '2024-01-01 00:00:00.000', '2024-12-31 00:00:00.000', 1),
  (2, 1, 2, 22, '2025-01-01 00:00:00.000', '2025-12-31 00:00:00.000', 2);
INSERT INTO cpd_course (course_ref, description) VALUES
  (1, 'Boundary surveying'), (2, 'Party wall practice'), (3, 'Building pathology');
INSERT INTO ind_cpd (ind_CPD_ref, ind_period_ref, course_ref, value, detail, start_date, end_date) VALUES
  (1, 1, 1, 12, 'Two-day course, York', '2024-03-11 00:00:00.000', '2024-03-12 00:00:00.000'),
  (2, 1, 2, 8, 'Evening seminars', '2024-10-01 00:00:00.000', '2024-10-29 00:00:00.000'),
  (3, 2, 3, 22, 'Distance learning module', '2025-02-03 00:00:00.000', '2025-06-30 00:00:00.000');
INSERT INTO cpd_object (object_ref, description) VALUES (1, 'Course certificate'), (2, 'Reflective log');
INSERT INTO cpd_source (ind_cpd_ref, object_ref) VALUES (1, 1), (3, 2);
