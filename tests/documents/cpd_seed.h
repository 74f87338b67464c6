#pragma once
// CPD rows and locations the document tests seed their fresh database with.

namespace brenmoor254::testing {

// The CPD rows of the tests: programme 10 with two periods, programme 11 with none, programme 12
// with a period numbered beyond a 16-bit integer, programme 13 with long course names and
// descriptions; four locations for the address blocks.
inline const char16_t* const kSeed[] = {
    u"INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES (901, 1, 'HRS', 'Hours')",
    u"INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES (902, 1, 'ACT', 'Active')",
    u"INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES (903, 1, 'PAS', 'Pass')",
    u"INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES (904, 1, 'MER', 'Merit')",
    u"INSERT INTO cpd_grade (grade_ref, grade_lookup_ref) VALUES (1, 903)",
    u"INSERT INTO cpd_grade (grade_ref, grade_lookup_ref) VALUES (2, 904)",
    u"INSERT INTO cpd_programme (programme_ref, description, unit) VALUES (1, 'Chartered CPD scheme', 901)",
    u"INSERT INTO ind_programme (ind_prog_ref, programme_ref, value, start_date, end_date, status, grade_ref) "
    u"VALUES (10, 1, 60, '2024-01-01', '2026-12-31', 902, 2)",
    u"INSERT INTO ind_programme (ind_prog_ref, programme_ref, value, start_date, end_date, status, grade_ref) "
    u"VALUES (11, 1, 0, '2025-01-01', '2025-12-31', 902, NULL)",
    u"INSERT INTO ind_programme (ind_prog_ref, programme_ref, value, start_date, end_date, status, grade_ref) "
    u"VALUES (12, 1, 5, '2025-01-01', '2025-12-31', 902, NULL)",
    u"INSERT INTO cpd_period (period_ref, description) VALUES (1, 'Year one')",
    u"INSERT INTO cpd_period (period_ref, description) VALUES (2, 'Year two')",
    u"INSERT INTO cpd_period (period_ref, description) VALUES (40000, 'Far period')",
    u"INSERT INTO ind_period (ind_period_ref, ind_prog_ref, period_ref, value, start_date, end_date, grade_ref) "
    u"VALUES (100, 10, 1, 30, '2024-01-01', '2024-12-31', 1)",
    u"INSERT INTO ind_period (ind_period_ref, ind_prog_ref, period_ref, value, start_date, end_date, grade_ref) "
    u"VALUES (101, 10, 2, 25, '2025-01-01', '2025-12-31', NULL)",
    u"INSERT INTO ind_period (ind_period_ref, ind_prog_ref, period_ref, value, start_date, end_date, grade_ref) "
    u"VALUES (102, 12, 40000, 5, '2025-01-01', '2025-12-31', NULL)",
    u"INSERT INTO cpd_course (course_ref, description) VALUES (1, 'First aid')",
    u"INSERT INTO cpd_course (course_ref, description) VALUES (2, 'Fire safety')",
    u"INSERT INTO cpd_course (course_ref, description) VALUES (3, 'Ethics')",
    u"INSERT INTO ind_cpd (ind_CPD_ref, ind_period_ref, course_ref, value, detail, start_date, end_date) "
    u"VALUES (1000, 100, 1, 10, 'Refresher', '2024-02-01', '2024-02-02')",
    u"INSERT INTO ind_cpd (ind_CPD_ref, ind_period_ref, course_ref, value, detail, start_date, end_date) "
    u"VALUES (1001, 100, 2, 5, 'Online module', '2024-03-01', '2024-03-01')",
    u"INSERT INTO ind_cpd (ind_CPD_ref, ind_period_ref, course_ref, value, detail, start_date, end_date) "
    u"VALUES (1002, 101, 3, 8, NULL, '2025-04-01', '2025-04-03')",
    u"INSERT INTO ind_cpd (ind_CPD_ref, ind_period_ref, course_ref, value, detail, start_date, end_date) "
    u"VALUES (1003, 102, 3, 5, NULL, '2025-05-01', '2025-05-01')",
    u"INSERT INTO cpd_object (object_ref, description) VALUES (1, 'E-learning')",
    u"INSERT INTO cpd_source (ind_cpd_ref, object_ref) VALUES (1001, 1)",
    u"INSERT INTO ind_programme (ind_prog_ref, programme_ref, value, start_date, end_date, status, grade_ref) "
    u"VALUES (13, 1, 40, '2025-01-01', '2025-12-31', 902, 1)",
    u"INSERT INTO cpd_period (period_ref, description) VALUES (3, 'Year three')",
    u"INSERT INTO ind_period (ind_period_ref, ind_prog_ref, period_ref, value, start_date, end_date, grade_ref) "
    u"VALUES (103, 13, 3, 40, '2025-01-01', '2025-12-31', 1)",
    u"INSERT INTO cpd_course (course_ref, description) VALUES (4, "
    u"'Advanced contract administration for chartered surveyors in practice')",
    u"INSERT INTO cpd_course (course_ref, description) VALUES (5, 'Dilapidations')",
    u"INSERT INTO ind_cpd (ind_CPD_ref, ind_period_ref, course_ref, value, detail, start_date, end_date) "
    u"VALUES (1004, 103, 4, 12, 'Professional indemnity considerations discussed at length', '2025-02-01', '2025-02-03')",
    u"INSERT INTO ind_cpd (ind_CPD_ref, ind_period_ref, course_ref, value, detail, start_date, end_date) "
    u"VALUES (1005, 103, 5, 3, 'Site visit', '2025-03-01', '2025-03-01')",
    u"INSERT INTO cpd_object (object_ref, description) VALUES (2, 'Structured reading')",
    u"INSERT INTO cpd_source (ind_cpd_ref, object_ref) VALUES (1004, 2)",
    u"INSERT INTO location (location_ref, display_name, building_number, building_name, address1, town) "
    u"VALUES (1, 'High Street', '12', 'Rose House', 'High Street', 'Leeds')",
    u"INSERT INTO location (location_ref, display_name, building_name) VALUES (2, 'The Lodge', 'The Lodge')",
    u"INSERT INTO location (location_ref, display_name) VALUES (3, 'Nothing')",
    u"INSERT INTO location (location_ref, display_name, address1, address2, town, postcode, country) "
    u"VALUES (4, 'Main Road', '  1 Main Road', 'Flat 2  ', 'York', 'YO1 1AA', 'United Kingdom')",
};

}  // namespace brenmoor254::testing
