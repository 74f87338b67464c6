-- Stored procedures of the report tables. Each definition goes into sys_procedures; bodies use
-- the engine's T-SQL: statements with @name parameters, RETURN for the return value.

CREATE PROCEDURE usp_getReportPropsFromReportRef @ReportRef int
AS
SELECT ReportName, ReportFileNameOld, ReportFileNameNew, ReportStatus, ASPFileNameNew
FROM Report WHERE Report_REF = @ReportRef
GO

CREATE PROCEDURE usp_getReportPageInstsRefFromReportRef @ReportRef int
AS
SELECT ReportPageInstance_Ref FROM ReportPageInstance
WHERE Report_REF = @ReportRef ORDER BY ReportPageInstance_Ref
GO

CREATE PROCEDURE usp_getReportDefParamPropsFromReportRef @ReportRef int
AS
SELECT ReportParameterDefinition_REF, Report_REF, ParameterPassName, ParameterName, ParameterDefaultValue,
       ParameterValueType, ParameterOrder, ParameterPrompt
FROM ReportParameterDefinition WHERE Report_REF = @ReportRef
ORDER BY ParameterOrder, ReportParameterDefinition_REF
GO

CREATE PROCEDURE usp_getnextPageInstanceRefFromReportRef @ReportRef int
AS
SELECT isNull(max(PageReport_REF), 0) AS maxPageReport_Ref FROM ReportPageInstance WHERE Report_REF = @ReportRef
GO

CREATE PROCEDURE usp_updateReport @ReportRef int, @ReportName varchar(255), @ReportStatus int, @ContextUser varchar(255)
AS
UPDATE Report SET ReportName = @ReportName, ReportStatus = @ReportStatus, ContextUser = @ContextUser
WHERE Report_REF = @ReportRef
GO

CREATE PROCEDURE usp_getReportPageInstanceFromRptPgInstanceRef @PageInstanceRef int
AS
SELECT Report_REF, PageName, PageReport_REF, PageReportStatus FROM ReportPageInstance
WHERE ReportPageInstance_Ref = @PageInstanceRef
GO

CREATE PROCEDURE usp_insertNewPageInstance @ReportRef int, @PageName varchar(255), @PageReportRef int, @ContextUser varchar(255)
AS
INSERT INTO ReportPageInstance (Report_REF, PageName, PageReport_REF, ContextUser)
VALUES (@ReportRef, @PageName, @PageReportRef, @ContextUser)
RETURN SCOPE_IDENTITY()
GO

CREATE PROCEDURE usp_updateReportPageInstance @ReportPageInstanceRef int, @PageName varchar(255), @PageReportRef int,
  @PageReportStatus int, @ContextUser varchar(255)
AS
UPDATE ReportPageInstance SET PageName = @PageName, PageReport_REF = @PageReportRef,
  PageReportStatus = @PageReportStatus, ContextUser = @ContextUser
WHERE ReportPageInstance_Ref = @ReportPageInstanceRef
GO

CREATE PROCEDURE usp_getReportDefRefsFromReportRef @ReportRef int
AS
SELECT ReportParameterDefinition_REF, ParameterName, ParameterDefaultValue, ParameterPrompt, ParameterValueType
FROM ReportParameterDefinition WHERE Report_REF = @ReportRef
ORDER BY ParameterOrder, ReportParameterDefinition_REF
GO

CREATE PROCEDURE usp_getReportParameterPropsFromPageInstanceRef @PageInstanceRef int
AS
SELECT x.ReportParameterDefinition_REF,
       rp.ParameterUserDefined AS rpParameterUserDefined,
       rp.ParameterName AS rpParametername,
       rp.ParameterValue AS rpparametervalue,
       rp.ParameterPrompt AS ParameterPrompt,
       rp.ParameterValueType AS rpparameterValueType,
       rp.ReportParameter_REF AS reportparameter_REF,
       rp.ParameterPublic AS parameterpublic
FROM ReportPageInstanceParameter x
JOIN ReportParameter rp ON rp.ReportParameter_REF = x.ReportParameter_REF
WHERE x.ReportPageInstance_Ref = @PageInstanceRef
ORDER BY rp.ReportParameter_REF
GO

CREATE PROCEDURE usp_getReportDefParamPropsFromReportDefRef @ParameterDefinitionRef int
AS
SELECT ParameterName, ParameterPassName, ParameterDefaultValue, ParameterValueType, ParameterOrder, ParameterPrompt
FROM ReportParameterDefinition WHERE ReportParameterDefinition_REF = @ParameterDefinitionRef
GO

CREATE PROCEDURE usp_insertNewReportParameter @ParameterName varchar(255), @ParameterValue varchar(4000),
  @ParameterPrompt varchar(255), @ParameterUserDefined bit, @ParameterValueType int,
  @ParameterContextRef varchar(255), @ParameterPublic bit
AS
INSERT INTO ReportParameter (ParameterName, ParameterValue, ParameterPrompt, ParameterUserDefined,
  ParameterValueType, ParameterContextRef, ParameterPublic)
VALUES (@ParameterName, @ParameterValue, @ParameterPrompt, @ParameterUserDefined,
  @ParameterValueType, @ParameterContextRef, @ParameterPublic)
RETURN SCOPE_IDENTITY()
GO

CREATE PROCEDURE usp_updateReportParameter @ParameterRef int, @ParameterName varchar(255), @ParameterValue varchar(4000),
  @ParameterPrompt varchar(255), @ParameterUserDefined bit, @ParameterValueType int,
  @ParameterContextRef varchar(255), @ParameterPublic bit
AS
UPDATE ReportParameter SET ParameterName = @ParameterName, ParameterValue = @ParameterValue,
  ParameterPrompt = @ParameterPrompt, ParameterUserDefined = @ParameterUserDefined,
  ParameterValueType = @ParameterValueType, ParameterContextRef = @ParameterContextRef,
  ParameterPublic = @ParameterPublic
WHERE ReportParameter_REF = @ParameterRef
GO

-- One row per page instance and definition: inserted, or its parameter reference and user
-- context replaced.
CREATE PROCEDURE usp_updateXrefReportParamTable @ReportPageInstanceRef int, @ReportParameterDefRef int,
  @ReportParameterRef int, @UserContext varchar(255)
AS
UPDATE ReportPageInstanceParameter SET ReportParameter_REF = @ReportParameterRef, UserContext = @UserContext
WHERE ReportPageInstance_Ref = @ReportPageInstanceRef AND ReportParameterDefinition_REF = @ReportParameterDefRef
INSERT INTO ReportPageInstanceParameter (ReportPageInstance_Ref, ReportParameterDefinition_REF, ReportParameter_REF, UserContext)
SELECT @ReportPageInstanceRef, @ReportParameterDefRef, @ReportParameterRef, @UserContext
WHERE NOT EXISTS (SELECT 1 FROM ReportPageInstanceParameter
                  WHERE ReportPageInstance_Ref = @ReportPageInstanceRef
                    AND ReportParameterDefinition_REF = @ReportParameterDefRef)
GO
